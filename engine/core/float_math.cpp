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

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Most arguments the game gives sinf and cosf are small angles. For those a
// short series in double precision lands within a few hundred double ulps
// of the true value (the series' remainder and its rounding together),
// the double function within one. Both round to the same float unless the
// true value lies near a point halfway between two floats: the series'
// result is taken only when it is more than 2^18 double ulps away from
// any such point, and the double function is asked otherwise (about one
// call in a thousand). The floats are the same either way.
bool ClearOfHalfway(double v) {
    // Rounding a normal double to float drops the low 29 bits of its
    // mantissa; halfway is where they read 2^28.
    const auto low = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(v) & ((1u << 29) - 1));
    return low - ((1u << 28) - (1u << 18)) >= (1u << 19);
}

double Abs(double v) { return v < 0 ? -v : v; }

// sin x for |x| <= pi/2, by its series to the x^17 term: the remainder is
// below (pi/2)^19 / 19! < 5e-14 of the result, some 200 ulps.
double SeriesSin(double x) {
    const double x2 = x * x;
    double p = 1.0 / 355687428096000.0;  // 1/17!
    p = p * x2 - 1.0 / 1307674368000.0;  // 1/15!
    p = p * x2 + 1.0 / 6227020800.0;     // 1/13!
    p = p * x2 - 1.0 / 39916800.0;       // 1/11!
    p = p * x2 + 1.0 / 362880.0;         // 1/9!
    p = p * x2 - 1.0 / 5040.0;           // 1/7!
    p = p * x2 + 1.0 / 120.0;            // 1/5!
    p = p * x2 - 1.0 / 6.0;              // 1/3!
    return x + x * x2 * p;
}

// cos x for |x| <= 1, by its series to the x^16 term: the remainder is
// below 1 / 18! < 2e-16 of the result (at least cos 1 > 0.54).
double SeriesCos(double x) {
    const double x2 = x * x;
    double p = 1.0 / 20922789888000.0;  // 1/16!
    p = p * x2 - 1.0 / 87178291200.0;   // 1/14!
    p = p * x2 + 1.0 / 479001600.0;     // 1/12!
    p = p * x2 - 1.0 / 3628800.0;       // 1/10!
    p = p * x2 + 1.0 / 40320.0;         // 1/8!
    p = p * x2 - 1.0 / 720.0;           // 1/6!
    p = p * x2 + 1.0 / 24.0;            // 1/4!
    p = p * x2 - 1.0 / 2.0;             // 1/2!
    return 1.0 + x2 * p;
}

}  // namespace

extern "C" {

float sinf(float x) {
    const double d = x;
    // Below 2^-12 the result could be near the smallest normal floats'
    // spacing; those, NaN and infinities go to the double function.
    if (const double a = Abs(d); a <= 1.5707963267948966 && a >= 0x1p-12) {
        const double v = SeriesSin(d);
        if (ClearOfHalfway(v)) return static_cast<float>(v);
    }
    return static_cast<float>(std::sin(d));
}
float cosf(float x) {
    const double d = x;
    if (Abs(d) <= 1.0) {
        const double v = SeriesCos(d);
        if (ClearOfHalfway(v)) return static_cast<float>(v);
    }
    return static_cast<float>(std::cos(d));
}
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
