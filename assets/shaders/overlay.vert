// The screen overlay: positions in pixels from the bottom-left corner.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;

uniform vec2 uScreenSize;

out vec2 vUv;
out vec4 vColor;

void main() {
    vUv = aUv;
    vColor = aColor;
    vec2 ndc = aPosition.xy / uScreenSize * 2.0 - 1.0;
    gl_Position = vec4(ndc, 0.0, 1.0);
}
