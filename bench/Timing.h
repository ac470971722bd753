#pragma once

// How the frame and pass benchmarks time their work and sum up the times.

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// The steady clock's time that the work takes, in milliseconds.
double millisecondsOf(const auto& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

struct Figures {
    double median;
    double p90;
    double worst;
};

// The median, the 90th percentile and the worst of the samples (at least one).
inline Figures summary(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10], samples.back()};
}

} // namespace bench
