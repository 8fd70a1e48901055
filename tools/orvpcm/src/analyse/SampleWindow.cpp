// Reading ahead on demand and forgetting what lies behind.

#include "analyse/SampleWindow.h"

#include <algorithm>

namespace orvpcm {

namespace {

// Samples asked of the stream per read; a shorter answer is taken as its end.
constexpr size_t kReadPiece = 16384;
// What is dropped from the front at once: few moves, and little kept that is not needed.
constexpr size_t kCompactSamples = 1 << 18;

}  // namespace

SampleWindow::SampleWindow(const DumpFile& file, int32_t rateHz, int channel)
    : mStream(file, rateHz, 0, channel) {}

void SampleWindow::readUpTo(int64_t end) {
    // Reading goes on in whole pieces, so mData may run past the index asked for.
    while (!mEnded && mBase + static_cast<int64_t>(mData.size()) < end) {
        const size_t old = mData.size();
        mData.resize(old + kReadPiece);
        const size_t got = mStream.read(mData.data() + old, kReadPiece);
        mData.resize(old + got);
        if (got < kReadPiece) mEnded = true;
    }
}

void SampleWindow::copy(int64_t begin, size_t count, float* out) {
    const int64_t end = begin + static_cast<int64_t>(count);
    readUpTo(end);
    const int64_t have = mBase + static_cast<int64_t>(mData.size());
    // An index below mBase gives 0 even if the stream once held a sample there.
    for (int64_t i = begin; i < end; ++i) {
        *out++ = i >= mBase && i < have ? mData[static_cast<size_t>(i - mBase)] : 0.0f;
    }
}

bool SampleWindow::has(int64_t index) {
    if (index < 0) return false;
    readUpTo(index + 1);
    return index < mBase + static_cast<int64_t>(mData.size());
}

void SampleWindow::release(int64_t index) {
    if (index <= mBase) return;
    // Capped at what is held, so mBase never passes the read position and the next piece still
    // lands at its true index.
    const size_t drop = static_cast<size_t>(
            std::min<int64_t>(index - mBase, static_cast<int64_t>(mData.size())));
    // Below 262144 samples nothing moves; mBase stays put, so a later release counts these samples
    // again.
    if (drop < kCompactSamples) return;
    mData.erase(mData.begin(), mData.begin() + static_cast<ptrdiff_t>(drop));
    mBase += static_cast<int64_t>(drop);
}

}  // namespace orvpcm
