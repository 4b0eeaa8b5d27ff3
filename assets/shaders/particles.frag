precision mediump float;

in vec2 vUv;
in vec4 vColor;

layout(location = 0) out vec4 fragColor;

void main() {
    // A round dot with a soft rim.
    float d = length(vUv * 2.0 - 1.0);
    float a = vColor.a * (1.0 - smoothstep(0.75, 1.0, d));
    if (a <= 0.004) discard;
    fragColor = vec4(vColor.rgb, a);
}
