// A stretch of a dump read as one channel, kept in memory as far back as its user still needs.
#ifndef ORV_ORVPCM_SAMPLEWINDOW_H
#define ORV_ORVPCM_SAMPLEWINDOW_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "read/MonoStream.h"

namespace orvpcm {

/**
 * The samples of a MonoStream by index, read as far ahead as asked and kept from the oldest
 * index not yet released: memory follows how far apart its users look, not the file's length.
 * Indices before 0 and past the end read as 0. Not thread-safe; does file I/O.
 */
class SampleWindow {
  public:
    /** The mean of the channels, or @p channel alone (see MonoStream). Throws ToolError as
     * MonoStream does. */
    SampleWindow(const DumpFile& file, int32_t rateHz, int channel = -1);

    /** Copies samples [@p begin, @p begin + @p count) into @p out (0 outside the stream).
     * @p begin must not be before what was released. Throws ToolError on read errors. */
    void copy(int64_t begin, size_t count, float* out);
    /** Whether index @p index holds a sample of the stream (reads up to it to know). */
    bool has(int64_t index);
    /** Samples before @p index are no longer needed. */
    void release(int64_t index);
    /** The stream's length once its end was read; -1 before. */
    int64_t lengthIfKnown() const {
        return mEnded ? mBase + static_cast<int64_t>(mData.size()) : -1;
    }

  private:
    void readUpTo(int64_t end);

    MonoStream mStream;
    std::vector<float> mData; /**< samples [mBase, mBase + size) */
    int64_t mBase = 0;
    bool mEnded = false;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_SAMPLEWINDOW_H
