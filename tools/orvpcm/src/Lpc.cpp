// Levinson-Durbin and autocorrelation.

#include "Lpc.h"

namespace orvpcm {

// Derives linear prediction weights from autocorrelation sums, raising the order one step at a
// time; c[k] weighs the sample k places back and c[0] stays 0. The sums need order + 1 entries,
// and addAutocorrelation can build them up over several blocks.
std::vector<double> fitPredictor(const std::vector<double>& autocorrelation, size_t order) {
    std::vector<double> c(order + 1, 0.0);
    double error = autocorrelation[0];
    if (error <= 0) return c;
    std::vector<double> previous(c.size());
    for (size_t i = 1; i <= order; ++i) {
        double acc = autocorrelation[i];
        for (size_t k = 1; k < i; ++k) acc -= c[k] * autocorrelation[i - k];
        const double reflection = acc / error;
        previous = c;
        c[i] = reflection;
        // Reads the copy because c[i - k] may already be overwritten in this pass.
        for (size_t k = 1; k < i; ++k) c[k] = previous[k] - reflection * previous[i - k];
        error *= 1 - reflection * reflection;
        // A stretch the predictor already follows exactly: more coefficients only add noise.
        if (error <= autocorrelation[0] * 1e-12) break;
    }
    return c;
}

void addAutocorrelation(const float* samples, size_t count, std::vector<double>& autocorrelation) {
    // Lags of count or more have no sample pairs and keep their sums.
    for (size_t lag = 0; lag < autocorrelation.size() && lag < count; ++lag) {
        double sum = 0;
        for (size_t n = lag; n < count; ++n)
            sum += static_cast<double>(samples[n]) * samples[n - lag];
        autocorrelation[lag] += sum;
    }
}

}  // namespace orvpcm
