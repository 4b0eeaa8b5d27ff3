#include "engine/platform/random.h"

namespace engine {

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
}

void Random::Seed(std::uint64_t seed, std::uint64_t stream) {
    state_ = 0;
    increment_ = (stream << 1u) | 1u;
    NextUint();
    state_ += seed;
    NextUint();
}

std::uint32_t Random::NextUint() {
    const std::uint64_t old = state_;
    state_ = old * kMultiplier + increment_;
    const auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<std::uint32_t>(old >> 59u);
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

void Random::Skip(unsigned n) {
    for (; n > 0; --n) state_ = state_ * kMultiplier + increment_;
}

float Random::Value() {
    // 24 bits fill a float's significand exactly.
    return static_cast<float>(NextUint() >> 8) * (1.f / 16777216.f);
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) {
        NextUint();
        return minInclusive;
    }
    // Width fits in 32 bits even for the full int range.
    const std::uint32_t bound =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Rejects the low 2^32 mod bound outputs, so every residue is equally likely.
    const std::uint32_t threshold = (0u - bound) % bound;
    std::uint32_t r;
    do {
        r = NextUint();
    } while (r < threshold);
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) + (r % bound));
}

float Random::Range(float min, float max) {
    // 24 bits over 2^24 - 1 steps reach both 0 and 1 exactly.
    const float t = static_cast<float>(NextUint() >> 8) * (1.f / 16777215.f);
    // One operation a statement: a compiler may fuse a * b + c inside one
    // expression (clang does by default), which would change the last bit
    // from one platform to the next. Weighting both ends cannot overflow.
    const float fromMin = min * (1.f - t);
    const float fromMax = max * t;
    const float r = fromMin + fromMax;
    const float lo = min < max ? min : max;
    const float hi = min < max ? max : min;
    return r < lo ? lo : (r > hi ? hi : r);
}

Vec2 Random::InsideUnitCircle() {
    // Rejection from the square [-1, 1)^2 on a 2^24 grid, tested in integers
    // so no rounding can differ between platforms; accepts pi/4 of the draws.
    constexpr std::int64_t kHalf = 1 << 23;
    for (;;) {
        const std::int64_t x = static_cast<std::int64_t>(NextUint() >> 8) - kHalf;
        const std::int64_t y = static_cast<std::int64_t>(NextUint() >> 8) - kHalf;
        if (x * x + y * y < kHalf * kHalf)
            return {static_cast<float>(x) * (1.f / kHalf), static_cast<float>(y) * (1.f / kHalf)};
    }
}

}  // namespace engine
