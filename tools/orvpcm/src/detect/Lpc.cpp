// Levinson-Durbin and autocorrelation.

#include "detect/Lpc.h"

#include <algorithm>

namespace {
// Fits a linear predictor to a signal: addAutocorrelation() sums the products of samples a lag
// apart, and fitPredictor() solves for the coefficients from those sums.
constexpr size_t kMaxPredictorOrder = 64;
}  // namespace

namespace orvpcm {

std::vector<double> fitPredictor(const std::vector<double>& autocorrelation, size_t order) {
    std::vector<double> c(order + 1, 0.0);
    fitPredictor(autocorrelation.data(), order, c.data());
    return c;
}

// Needs order + 1 values in both arrays and an order within kMaxPredictorOrder, which sizes
// previous. c[k] weights the sample k back and c[0] stays 0. Autocorrelation {1, 0.5, 0.25} gives
// c = {0, 0.5, 0}.
void fitPredictor(const double* autocorrelation, size_t order, double* c) {
    std::fill(c, c + order + 1, 0.0);
    double error = autocorrelation[0];
    // Silence has no energy to divide by, so the coefficients stay zero.
    if (error <= 0) return;
    double previous[kMaxPredictorOrder + 1];
    for (size_t i = 1; i <= order; ++i) {
        double acc = autocorrelation[i];
        for (size_t k = 1; k < i; ++k) acc -= c[k] * autocorrelation[i - k];
        const double reflection = acc / error;
        // The update reads the old coefficients from both ends, so it needs a copy.
        std::copy(c, c + i, previous);
        c[i] = reflection;
        for (size_t k = 1; k < i; ++k) c[k] = previous[k] - reflection * previous[i - k];
        error *= 1 - reflection * reflection;
        // A stretch the predictor already follows exactly: more coefficients only add noise.
        if (error <= autocorrelation[0] * 1e-12) break;
    }
}

// Adds to what the vector holds, so several stretches can be summed; lags of count or more are
// left alone.
void addAutocorrelation(const float* samples, size_t count, std::vector<double>& autocorrelation) {
    // Sums in float lanes over short stretches (the compiler vectorises them), carried in double.
    constexpr size_t kLanes = 8;
    constexpr size_t kStretch = 256;
    for (size_t lag = 0; lag < autocorrelation.size() && lag < count; ++lag) {
        const float* delayed = samples - lag;
        double sum = 0;
        size_t n = lag;
        while (n + kLanes <= count) {
            // Each lane takes at most 32 products before moving to double, which limits float
            // rounding.
            const size_t stop = std::min(count, n + kStretch);
            float lanes[kLanes] = {};
            for (; n + kLanes <= stop; n += kLanes) {
                for (size_t l = 0; l < kLanes; ++l) lanes[l] += samples[n + l] * delayed[n + l];
            }
            for (size_t l = 0; l < kLanes; ++l) sum += lanes[l];
        }
        // The last samples, too few to fill the lanes.
        for (; n < count; ++n) sum += static_cast<double>(samples[n]) * delayed[n];
        autocorrelation[lag] += sum;
    }
}

}  // namespace orvpcm
