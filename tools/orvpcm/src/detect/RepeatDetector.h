// Blocks of frames played twice in a row.
#ifndef ORV_ORVPCM_REPEATDETECTOR_H
#define ORV_ORVPCM_REPEATDETECTOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "detect/Event.h"

namespace orvpcm {

/**
 * The frame-wide half of EventDetector: a block of L frames repeated is a stretch of exactly
 * about L frames equal, frame for frame, to the L frames before it, where the audio before and
 * after is not so. Windows of repeatMinFrames / 2 frames are hashed (the sum of their frames'
 * hashes) as they pass; the most recent
 * earlier occurrence of each window gives its lag, and a run of one lag is judged when it ends.
 * Audio that is periodic at a whole number of frames (digital tones, silence) repeats for far
 * longer than its lag and is no event. Holds about a second of window hashes.
 * Not thread-safe; allocates.
 */
class RepeatDetector {
  public:
    RepeatDetector(size_t channelCount, int32_t sampleRateHz, const DetectorThresholds& thresholds);

    /** Analyses the next @p frames frames; events found are appended to @p found. */
    void process(const float* const* channels, size_t frames, std::vector<Event>& found);
    /** Ends the run in progress at the end of the stream. */
    void finish(std::vector<Event>& found);
    /** See EventDetector::contextFrames(): a repeat of the longest lag, and the same after. */
    uint64_t contextFrames() const { return 2 * (mMaxLag + mMaxLag / 8 + mWindow) + 2; }

  private:
    struct Slot {
        uint32_t check = 0; /**< more bits of the window's hash */
        uint32_t frame = 0; /**< the last frame of the window, + 1, modulo 2^32 (0: empty) */
    };
    void endRun(std::vector<Event>& found);

    const size_t mChannelCount;
    const size_t mWindow;                /**< frames hashed together */
    const uint64_t mMinFrames;           /**< the shortest repeated block reported */
    const uint64_t mMaxLag;              /**< the longest repeated block looked for */
    const float mMinPeak;                /**< repeatLevelDbfs as a fraction of full scale */
    std::vector<uint64_t> mPrefixes;     /**< ring of running sums of frame hashes */
    std::vector<float> mPeaks;           /**< ring of the recent frames' peaks */
    std::vector<uint64_t> mWindowHashes; /**< ring of the recent windows' hashes, by last frame */
    std::vector<Slot> mTable;
    std::vector<uint64_t> mBlockHashes; /**< the frames of the block being processed */
    std::vector<float> mBlockPeaks;
    uint64_t mPrefix = 0; /**< the sum of every frame hash so far */
    uint64_t mHash = 0;
    uint64_t mFrame = 0; /**< frames seen */
    // The run of windows matching at one lag: windows ending at [mRunFirst, mRunLast].
    uint64_t mRunLag = 0;
    uint64_t mRunFirst = 0;
    uint64_t mRunLast = 0;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPEATDETECTOR_H
