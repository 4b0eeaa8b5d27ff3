// Single-precision maths functions, the same bits on every platform.
//
// The C libraries of the desktop and of the WebAssembly build compute
// sinf, acosf, powf and friends with different algorithms, and their last
// bits differ now and then. One such bit in a turn or a physics step is
// enough for a replay to take another course. So the game (and the physics
// library it links, which calls the same functions) gets these definitions
// instead: each is worked out in double precision and rounded once to
// float. Both libraries' double functions are accurate to well within one
// double ulp, so the rounded floats agree.
//
// This file is compiled without compiler builtins, so that the compiler
// does not turn (float)sin((double)x) back into sinf(x).

#include <cmath>

extern "C" {

float sinf(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float cosf(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
void sincosf(float x, float* s, float* c) {
    *s = sinf(x);
    *c = cosf(x);
}
float tanf(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
float asinf(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
float acosf(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float atanf(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
float atan2f(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
float expf(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float exp2f(float x) { return static_cast<float>(std::exp2(static_cast<double>(x))); }
float logf(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
float log2f(float x) { return static_cast<float>(std::log2(static_cast<double>(x))); }
float log10f(float x) { return static_cast<float>(std::log10(static_cast<double>(x))); }
float powf(float x, float y) {
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

}  // extern "C"
