precision mediump float;

in vec3 vNormal;
in vec4 vColor;

uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;

layout(location = 0) out vec4 fragColor;

void main() {
    float len = length(vNormal);
    vec3 n = len > 1e-5 ? vNormal / len : vec3(0.0, 1.0, 0.0);
    float lambert = max(dot(n, uToLight), 0.0);
    vec3 light = uAmbient + uLightColor * lambert;
    fragColor = vec4(vColor.rgb * light, vColor.a);
}
