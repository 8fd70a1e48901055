// Linear prediction: the predictor that fits a stretch of samples best.
#ifndef ORV_ORVPCM_LPC_H
#define ORV_ORVPCM_LPC_H

#include <cstddef>
#include <vector>

namespace orvpcm {

/**
 * Coefficients c[1..order] (c[0] unused, 0) of the predictor x[n] ~ sum c[k] x[n - k] that fits
 * @p autocorrelation (lags 0..order) best, by Levinson-Durbin; all 0 for a silent stretch. The
 * same coefficients predict backwards, x[n] ~ sum c[k] x[n + k]. Allocates.
 */
std::vector<double> fitPredictor(const std::vector<double>& autocorrelation, size_t order);
/** The same into @p c[0..order] (at most 64), without allocating. */
void fitPredictor(const double* autocorrelation, size_t order, double* c);

/** Adds to @p autocorrelation (lags 0..size()-1) the products of @p samples[0, count) with each
 * other at every lag, pairs within the stretch only. */
void addAutocorrelation(const float* samples, size_t count, std::vector<double>& autocorrelation);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_LPC_H
