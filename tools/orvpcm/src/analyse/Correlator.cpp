// Cross-correlation through FFTW, normalised by the energy each offset sees.

#include "analyse/Correlator.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "read/DumpFile.h"

namespace orvpcm {

// Finds where a short stretch fits a longer one by multiplying spectra instead of sliding sample
// by sample. best() asks make() for a transform size, refills the time buffers, runs both forward
// transforms, multiplies the spectra into fa and runs the inverse back into a. It then scales
// those raw sums by running energies, picks the peak and measures its strongest rival. The plans
// are bound to these buffers' addresses, so buffers and plans are created and released together,
// and a later call overwrites what the previous one left.
struct Correlator::Plans {
    size_t size = 0;
    float* a = nullptr;
    float* b = nullptr;
    fftwf_complex* fa = nullptr;
    fftwf_complex* fb = nullptr;
    fftwf_plan forwardA = nullptr;
    fftwf_plan forwardB = nullptr;
    fftwf_plan inverse = nullptr;

    ~Plans() { reset(); }
    void reset() {
        if (forwardA) fftwf_destroy_plan(forwardA);
        if (forwardB) fftwf_destroy_plan(forwardB);
        if (inverse) fftwf_destroy_plan(inverse);
        fftwf_free(a);
        fftwf_free(b);
        fftwf_free(fa);
        fftwf_free(fb);
        a = b = nullptr;
        fa = fb = nullptr;
        forwardA = forwardB = inverse = nullptr;
        size = 0;
    }
    void make(size_t newSize) {
        // Planning is skipped when consecutive calls need the same size, as with equal-length
        // windows.
        if (newSize == size) return;
        reset();
        const size_t bins = newSize / 2 + 1;
        a = static_cast<float*>(fftwf_malloc(sizeof(float) * newSize));
        b = static_cast<float*>(fftwf_malloc(sizeof(float) * newSize));
        fa = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
        fb = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
        if (!a || !b || !fa || !fb) {
            // reset() leaves size at 0, so a later call with the same size tries again instead of
            // using null buffers.
            reset();
            throw ToolError("out of memory for the cross-correlation");
        }
        const int n = static_cast<int>(newSize);
        forwardA = fftwf_plan_dft_r2c_1d(n, a, fa, FFTW_ESTIMATE);
        forwardB = fftwf_plan_dft_r2c_1d(n, b, fb, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d(n, fa, a, FFTW_ESTIMATE);
        size = newSize;
    }
};

Correlator::Correlator() : mPlans(std::make_unique<Plans>()) {}
Correlator::~Correlator() = default;

Match Correlator::best(const float* shorter, size_t shortCount, const float* longer,
                       size_t longCount) {
    Match match;
    if (shortCount == 0 || longCount < shortCount) return match;
    // A power of two holding the longer stretch is enough: for the offsets used, n + u stays below
    // longCount, so the circular product does not wrap. With 3 samples against 5, size is 8 and
    // offsets 0 to 2 are read.
    size_t size = 1;
    while (size < longCount) size <<= 1;
    Plans& plans = *mPlans;
    plans.make(size);
    std::fill(plans.a, plans.a + size, 0.0f);
    std::fill(plans.b, plans.b + size, 0.0f);
    std::copy(shorter, shorter + shortCount, plans.a);
    std::copy(longer, longer + longCount, plans.b);
    fftwf_execute(plans.forwardA);
    fftwf_execute(plans.forwardB);
    // conj(A) * B: its inverse at u is sum shorter[n] * longer[n + u].
    for (size_t k = 0; k < size / 2 + 1; ++k) {
        const std::complex<float> x(plans.fa[k][0], plans.fa[k][1]);
        const std::complex<float> y(plans.fb[k][0], plans.fb[k][1]);
        const std::complex<float> product = std::conj(x) * y;
        plans.fa[k][0] = product.real();
        plans.fa[k][1] = product.imag();
    }
    fftwf_execute(plans.inverse);

    // A silent short stretch returns the default match, which also avoids dividing by zero below.
    double shortEnergy = 0;
    for (size_t n = 0; n < shortCount; ++n) shortEnergy += double(shorter[n]) * shorter[n];
    if (shortEnergy <= 0) return match;
    // The energy of longer[u, u + shortCount), slid along.
    const size_t offsets = longCount - shortCount + 1;
    std::vector<double> correlation(offsets, 0.0);
    double window = 0;
    for (size_t n = 0; n < shortCount; ++n) window += double(longer[n]) * longer[n];
    for (size_t u = 0; u < offsets; ++u) {
        // With shortCount 3, moving to u = 1 adds the square of longer[3] and drops that of
        // longer[0], so the whole scan stays linear.
        if (u > 0) {
            window += double(longer[u + shortCount - 1]) * longer[u + shortCount - 1] -
                      double(longer[u - 1]) * longer[u - 1];
        }
        // Below a millionth of the short stretch's energy, nothing there to match.
        if (window > shortEnergy * 1e-6) {
            // FFTW leaves a forward and inverse pair scaled by size, hence the division.
            correlation[u] = plans.a[u] / static_cast<double>(size) /
                             std::sqrt(shortEnergy * std::max(window, 0.0));
        }
    }
    size_t peak = 0;
    for (size_t u = 1; u < offsets; ++u) {
        // The magnitude decides, so an inverted copy can win and keeps its negative sign; on a tie
        // the earliest offset stays.
        if (std::fabs(correlation[u]) > std::fabs(correlation[peak])) peak = u;
    }
    match.offset = peak;
    match.correlation = correlation[peak];
    const double top = std::fabs(correlation[peak]);
    if (top <= 0) return match;
    // The peak's lobe: out to the first minimum of |correlation| on either side.
    size_t low = peak;
    while (low > 0 && std::fabs(correlation[low - 1]) <= std::fabs(correlation[low])) --low;
    size_t high = peak;
    while (high + 1 < offsets && std::fabs(correlation[high + 1]) <= std::fabs(correlation[high]))
        ++high;
    // For magnitudes 0.3, 0.2, 0.6, 0.9, 0.5, 0.4, 0.7 the lobe spans indices 1 to 5, the rival is
    // 0.7 and the ratio about 0.78. A lobe covering every offset leaves the rival at 0.
    double rival = 0;
    for (size_t u = 0; u < offsets; ++u) {
        if (u < low || u > high) rival = std::max(rival, std::fabs(correlation[u]));
    }
    match.rivalRatio = rival / top;
    return match;
}

}  // namespace orvpcm
