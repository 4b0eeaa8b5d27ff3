// Flat colour: material tint times vertex colour, no light. Instanced like
// the lit meshes.
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 10) in vec4 aTint;

uniform mat4 uViewProjection;

out vec4 vColor;

void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vColor = aColor * aTint;
    gl_Position = uViewProjection * model * vec4(aPosition, 1.0);
}
