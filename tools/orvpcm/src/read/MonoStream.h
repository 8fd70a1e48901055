// A dump read as one channel at a chosen rate, for comparing dumps of different formats.
#ifndef ORV_ORVPCM_MONOSTREAM_H
#define ORV_ORVPCM_MONOSTREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "read/DumpFile.h"
#include "read/FrameReader.h"

struct soxr;

namespace orvpcm {

/**
 * The frames of a dump file (that passed requirePcm() with a rate) as the mean of its channels,
 * resampled (libsoxr, high quality, no delay added) to a given rate, read in pieces of any size.
 * Holds a block of the file and of the output whatever the file's size. Not thread-safe; does
 * file I/O.
 */
class MonoStream {
  public:
    /** From the file's frame @p startFrame on; @p channel alone (0-based) instead of the mean
     * when it is one of the file's. Throws ToolError when the file cannot be opened or the
     * resampler made. */
    MonoStream(const DumpFile& file, int32_t outputRateHz, uint64_t startFrame = 0,
               int channel = -1);
    ~MonoStream();
    MonoStream(const MonoStream&) = delete;
    MonoStream& operator=(const MonoStream&) = delete;

    /** Fills @p out with up to @p count samples; fewer only at the end. Throws ToolError on
     * read errors. */
    size_t read(float* out, size_t count);
    /** Drops @p count samples; returns how many there were. */
    size_t skip(size_t count);

  private:
    bool refill();

    FrameReader mReader;
    const double mRatio; /**< output rate / file rate */
    const int mChannel;  /**< the one channel read; -1 for the mean of all */
    soxr* mResampler = nullptr;
    bool mFlushed = false;
    std::vector<float> mMono;
    std::vector<float> mPending;
    size_t mPendingStart = 0;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_MONOSTREAM_H
