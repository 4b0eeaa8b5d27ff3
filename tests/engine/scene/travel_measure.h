#pragma once
// How evenly something travels from frame to frame: the mean distance, its
// coefficient of variation, and the frames that show no travel at all.

#include <cmath>
#include <vector>

#include "engine/core/math.h"

namespace testsupport {

struct Travel {
    double mean = 0, cv = 0;
    int still = 0;  // frames that show no travel
};

inline Travel Measure(const std::vector<engine::Vec3>& at) {
    std::vector<double> d;
    for (std::size_t i = 1; i < at.size(); ++i) d.push_back(glm::length(at[i] - at[i - 1]));
    Travel t;
    for (double x : d) {
        t.mean += x / d.size();
        t.still += x < 1e-6;
    }
    double var = 0;
    for (double x : d) var += (x - t.mean) * (x - t.mean) / d.size();
    t.cv = t.mean > 0 ? std::sqrt(var) / t.mean : 0;
    return t;
}

}  // namespace testsupport
