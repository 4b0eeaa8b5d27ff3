precision mediump float;

in vec2 vUv;
in vec4 vColor;

// 0: plain colour, 1: the image is alpha only (text), 2: RGBA image.
uniform int uImageMode;
uniform sampler2D uImage;

layout(location = 0) out vec4 fragColor;

void main() {
    vec4 c = vColor;
    if (uImageMode == 1) {
        c.a *= texture(uImage, vUv).r;
    } else if (uImageMode == 2) {
        c *= texture(uImage, vUv);
    }
    fragColor = c;
}
