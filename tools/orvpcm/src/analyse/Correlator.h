// Where a short stretch of one signal best matches a longer stretch of another.
#ifndef ORV_ORVPCM_CORRELATOR_H
#define ORV_ORVPCM_CORRELATOR_H

#include <cstddef>
#include <memory>

namespace orvpcm {

/** The best match of a stretch within a longer one. */
struct Match {
    size_t offset = 0;      /**< where in the longer stretch the shorter one matches best */
    double correlation = 0; /**< the normalised correlation there, -1 to 1 (0: silence) */
    /** The best correlation outside the peak's own lobe, relative to the peak's: near 1 when
     * another offset matches about as well (a periodic signal), so the match is ambiguous. */
    double rivalRatio = 0;
};

/**
 * Normalised cross-correlation by FFT, keeping its plans and buffers for the size last used.
 * Not thread-safe (FFTW's planner is not); allocates; no I/O.
 */
class Correlator {
  public:
    Correlator();
    ~Correlator();
    Correlator(const Correlator&) = delete;
    Correlator& operator=(const Correlator&) = delete;

    /**
     * The offset u in [0, @p longCount - @p shortCount] at which @p shorter best matches
     * @p longer[u ...], by |correlation| over sqrt of both energies. Throws ToolError when out of
     * memory.
     */
    Match best(const float* shorter, size_t shortCount, const float* longer, size_t longCount);

  private:
    struct Plans;
    std::unique_ptr<Plans> mPlans;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_CORRELATOR_H
