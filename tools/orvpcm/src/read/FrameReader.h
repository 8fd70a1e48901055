// Whole frames of a dump file, read block by block in bounded memory.
#ifndef ORV_ORVPCM_FRAMEREADER_H
#define ORV_ORVPCM_FRAMEREADER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/UniqueFd.h"
#include "read/DumpFile.h"

namespace orvpcm {

/** A stretch of frames: from startFrame, frameCount of them (all the rest when unset). */
struct FrameRange {
    uint64_t startFrame = 0;
    std::optional<uint64_t> frameCount;
};

/**
 * Reads the whole frames of one dump file (that passed requirePcm()) within a FrameRange, a block
 * at a time: the memory it holds is a few blocks, whatever the size of the file. Each block is
 * available as the bytes on disk, as interleaved floats and as one float array per channel, samples
 * scaled to [-1, 1) (float holds 8-, 16- and 24-bit samples exactly, 32-bit ones to 24 bits); the
 * float forms are decoded when first asked for. Not thread-safe; does file I/O.
 */
class FrameReader {
  public:
    static constexpr size_t kDefaultBlockFrames = 8192;

    /**
     * Opens @p file (the same file it was inspected from; see openDumpInput()) for the frames of
     * @p range that it holds: a range past the end is empty, one running past it ends there.
     * Throws ToolError when the file cannot be opened.
     */
    explicit FrameReader(const DumpFile& file, const FrameRange& range = {},
                         size_t blockFrames = kDefaultBlockFrames);

    /** Reads the next block; false at the end of the range. Throws ToolError on read errors and
     * when the file turns out shorter than it was. */
    bool next();

    /** Frames in the current block (at most the block size; fewer only in the last block). */
    size_t frames() const { return mFrames; }
    /** The file's frame index of the current block's first frame. */
    uint64_t firstFrame() const { return mFirstFrame; }
    /** The block's bytes as they are on disk, frames() * frameBytes() of them. */
    const uint8_t* bytes() const { return mBytes.data(); }
    /** The block's samples, interleaved: frames() * channelCount() floats. */
    const float* interleaved();
    /** The block's samples of @p channel (< channelCount()): frames() floats. */
    const float* channel(size_t channel);

    size_t channelCount() const { return mChannelCount; }
    size_t frameBytes() const { return mFrameBytes; }
    int32_t sampleRateHz() const { return mSampleRateHz; }
    Encoding encoding() const { return mEncoding; }
    /** The largest positive sample value of the coding (1 - 2^-(bits-1); 1 for float and 32-bit,
     * whose largest value rounds to 1). */
    float positiveFullScale() const { return mPositiveFullScale; }
    /** The same for any coding. */
    static float positiveFullScaleOf(Encoding encoding);
    /** The range actually read: its first frame and its frame count, clipped to the file. */
    uint64_t rangeStartFrame() const { return mRangeStart; }
    uint64_t rangeFrameCount() const { return mRangeFrames; }

  private:
    const std::string mPath;
    UniqueFd mInput;
    const Encoding mEncoding;
    const size_t mChannelCount;
    const size_t mFrameBytes;
    const int32_t mSampleRateHz;
    const float mPositiveFullScale;
    const size_t mBlockFrames;
    uint64_t mRangeStart = 0;
    uint64_t mRangeFrames = 0;
    uint64_t mNextFrame = 0; /**< file frame index of the next block */
    uint64_t mFirstFrame = 0;
    size_t mFrames = 0;
    bool mHaveInterleaved = false;
    bool mHavePlanar = false;
    std::vector<uint8_t> mBytes;
    std::vector<float> mInterleaved;
    std::vector<float> mPlanar; /**< channel c at [c * mBlockFrames] */
};

/** The frames of @p range for a stream at @p sampleRateHz given in seconds: start at
 * @p startSeconds, for @p durationSeconds (to the end when unset). */
FrameRange frameRangeOfSeconds(double startSeconds, std::optional<double> durationSeconds,
                               int32_t sampleRateHz);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_FRAMEREADER_H
