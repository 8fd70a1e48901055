// Per-channel measurements that point at the glitches in a dump.
#ifndef ORV_ORVPCM_PCMSTATS_H
#define ORV_ORVPCM_PCMSTATS_H

#include <cstdint>
#include <vector>

#include "DumpFile.h"

namespace orvpcm {

/** Measurements of one channel; levels are fractions of full scale. */
struct ChannelStats {
    double peak = 0;     /**< largest |sample| */
    double rms = 0;      /**< root mean square (a full-scale sine: 1/sqrt(2), -3.01 dBFS) */
    double dcOffset = 0; /**< mean sample value */
    /** Samples in runs of two or more consecutive samples at the same full-scale limit. */
    uint64_t clippedSamples = 0;
    /** Longest run of samples exactly zero, of at least kMinSilenceFrames (else 0). */
    uint64_t longestSilenceFrames = 0;
    uint64_t longestSilenceStart = 0;  /**< its first frame */
    std::vector<uint64_t> clickFrames; /**< first frame of each click */
};

/** Shorter runs of zero samples are a waveform passing zero, not digital silence. */
inline constexpr uint64_t kMinSilenceFrames = 32;

/** A click is a sample that the linear predictor fitted to the block around it misses by more
 * than this many times the median miss of the block... */
inline constexpr double kClickFactor = 12.0;
/** ...and by more than this fraction of full scale. Samples at a full-scale limit, or predicted
 * from one, never are. */
inline constexpr double kClickFloor = 0.02;
/** Frames of the blocks that the predictor and the median are taken over. */
inline constexpr size_t kClickBlockFrames = 4096;
/** Coefficients of the predictor. */
inline constexpr int kClickPredictorOrder = 16;
/** Detections closer than this many frames belong to one click. */
inline constexpr size_t kClickMergeFrames = 32;

/** First frames of the clicks of one channel, in order. */
std::vector<uint64_t> findClicks(const std::vector<float>& samples, float positiveFullScale);

/** Measures every channel of @p signal. */
std::vector<ChannelStats> measureSignal(const Signal& signal);

/** 20 log10 of a level; -infinity for 0. */
double toDbfs(double level);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PCMSTATS_H
