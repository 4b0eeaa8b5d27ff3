#pragma once
// The game's one seedable random source.
//
// PCG32 (64-bit state, 32-bit output, XSH-RR), written out here so a seed
// gives the same numbers on every compiler, library and platform. Every
// derived value (floats, ranges, disc points) is built from the 32-bit
// outputs with integer steps and exact float operations only.

#include "engine/core/math.h"

#include <cstdint>

namespace engine {

class Random {
public:
    static constexpr std::uint64_t kDefaultSeed = 0x853c49e6748fea9bULL;

    Random() { Seed(kDefaultSeed); }
    explicit Random(std::uint64_t seed, std::uint64_t stream = 0) { Seed(seed, stream); }

    // Restarts the sequence. Different streams with the same seed give
    // unrelated sequences.
    void Seed(std::uint64_t seed, std::uint64_t stream = 0);

    // The next raw 32-bit output.
    std::uint32_t NextUint();

    // Moves on past the next n outputs without working them out: the
    // sequence goes on exactly as after n calls of NextUint().
    void Skip(unsigned n);

    // Uniform in [0, 1): a multiple of 2^-24, so 1 is never returned.
    float Value();

    // Uniform integer in [minInclusive, maxExclusive), without modulo bias.
    // Returns minInclusive when maxExclusive <= minInclusive (one output is
    // still drawn, so the sequence does not depend on the bounds).
    int Range(int minInclusive, int maxExclusive);

    // Uniform in [min, max], both ends reachable. Either order works: the
    // result lies between the two.
    float Range(float min, float max);

    // Uniform point in the open unit disc (length strictly below 1).
    Vec2 InsideUnitCircle();

private:
    std::uint64_t state_ = 0;
    std::uint64_t increment_ = 1;
};

}  // namespace engine
