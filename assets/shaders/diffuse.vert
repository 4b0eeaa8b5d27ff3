// Lit meshes: one directional light and ambient, per vertex normal.
// Instanced: every copy brings its own model matrix, normal matrix and tint.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec3 aNormalMatrix0;
layout(location = 8) in vec3 aNormalMatrix1;
layout(location = 9) in vec3 aNormalMatrix2;
layout(location = 10) in vec4 aTint;

uniform mat4 uViewProjection;

out vec3 vNormal;
out vec4 vColor;

void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    mat3 normalMatrix = mat3(aNormalMatrix0, aNormalMatrix1, aNormalMatrix2);
    vNormal = normalMatrix * aNormal;
    vColor = aColor * aTint;
    gl_Position = uViewProjection * model * vec4(aPosition, 1.0);
}
