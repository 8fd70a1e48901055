// Per-channel measurements and the glitches of a dump, in one pass over its frames.
#ifndef ORV_ORVPCM_PCMSTATS_H
#define ORV_ORVPCM_PCMSTATS_H

#include <cstdint>
#include <vector>

#include "detect/Event.h"
#include "read/DumpFile.h"
#include "read/FrameReader.h"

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
    uint64_t longestSilenceStart = 0; /**< its first frame */
};

/** Shorter runs of zero samples are a waveform passing zero, not digital silence. */
inline constexpr uint64_t kMinSilenceFrames = 32;

/**
 * Accumulates ChannelStats over blocks of frames, in constant memory; the accumulators of
 * consecutive stretches of a stream can be joined (append()), so stretches can be measured
 * apart. Not thread-safe; no I/O.
 */
class StatsAccumulator {
  public:
    /** For @p channelCount channels whose coding's largest positive value is
     * @p positiveFullScale; frames are counted from @p firstFrame. */
    StatsAccumulator(size_t channelCount, float positiveFullScale, uint64_t firstFrame = 0);
    /** Adds the next @p frames frames; @p channels[c] points at channel c's samples. */
    void process(const float* const* channels, size_t frames);
    /** Joins the measurements of the stretch that follows this one's last frame. */
    void append(const StatsAccumulator& next);
    /** The measurements of every frame added so far. */
    std::vector<ChannelStats> result() const;

  private:
    /** A run of samples of one kind: at the positive limit (+1), the negative (-1) or neither
     * (0); or zero (1) and not (0). */
    struct Run {
        int kind = 0;
        uint64_t start = 0;  /**< its first frame */
        uint64_t length = 0; /**< 0: no run (an empty stretch) */
    };
    struct Channel {
        ChannelStats stats; /**< peak; clippedSamples of the inner rail runs only */
        double sum = 0;
        double sumSquares = 0;
        Run firstRail; /**< the first and the current (last) run of rail kinds */
        Run lastRail;
        bool railOpen = true; /**< the first rail run is the current one */
        Run firstZeros;       /**< likewise for zero and non-zero runs */
        Run lastZeros;
        bool zerosOpen = true;
    };
    void processChannel(Channel& channel, const float* samples, size_t frames);
    static uint64_t clipped(const Run& rail) {
        return rail.kind != 0 && rail.length >= 2 ? rail.length : 0;
    }
    static void considerSilence(ChannelStats& stats, const Run& zeros);

    float mPositiveFullScale;
    std::vector<Channel> mChannels;
    uint64_t mFrame;
    uint64_t mFirstFrame;
};

/** Everything `orvpcm stats` says about one file. */
struct FileAnalysis {
    uint64_t startFrame = 0; /**< the first frame analysed */
    uint64_t frameCount = 0; /**< frames analysed */
    std::vector<ChannelStats> channels;
    std::vector<Event> events;  /**< frames are the file's */
    uint64_t droppedEvents = 0; /**< beyond EventDetector::kMaxEvents */
};

/**
 * Measures and searches the frames of @p range of @p file (which passed requirePcm()) in
 * streaming passes: a long range is cut into up to @p maxSegments segments (0: as many as there
 * are cores, up to 8) measured side by side, each with enough of its neighbours around it that
 * the results are those of one pass. Memory stays bounded whatever the file's size. Throws
 * ToolError on read errors.
 */
FileAnalysis analyzeFile(const DumpFile& file, const FrameRange& range,
                         const DetectorThresholds& thresholds, size_t maxSegments = 0);

/** 20 log10 of a level; -infinity for 0. */
double toDbfs(double level);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PCMSTATS_H
