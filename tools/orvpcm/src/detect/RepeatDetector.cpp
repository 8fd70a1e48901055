// Rolling hashes of frame windows and the runs of one lag they reveal.

#include "detect/RepeatDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvpcm {

namespace {

uint64_t mix(uint64_t value) {
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ull;
    value ^= value >> 33;
    return value;
}

size_t powerOfTwoAtLeast(uint64_t value) {
    size_t size = 1;
    while (size < value) size <<= 1;
    return size;
}

}  // namespace

RepeatDetector::RepeatDetector(size_t channelCount, int32_t sampleRateHz,
                               const DetectorThresholds& thresholds)
    : mChannelCount(channelCount),
      // Half the shortest block: a block offers at least half a window's worth of windows.
      mWindow(std::max<size_t>(thresholds.repeatMinFrames / 2, 4)),
      mMinFrames(std::max<uint64_t>(thresholds.repeatMinFrames, 4)),
      // A fifth of a second: longer than the buffers devices play, short enough for the tables
      // to stay in the cache.
      mMaxLag(std::max<uint64_t>(static_cast<uint64_t>(sampleRateHz / 5), 4 * mWindow)),
      mMinPeak(static_cast<float>(std::pow(10.0, thresholds.repeatLevelDbfs / 20.0))),
      mPrefixes(powerOfTwoAtLeast(mWindow + 1)),
      mPeaks(powerOfTwoAtLeast(2 * mMaxLag + mWindow + 2)),
      mWindowHashes(mPeaks.size()),
      // Two slots per window looked up within the longest lag: small enough for the cache.
      mTable(2 * powerOfTwoAtLeast(mMaxLag / 4)) {}

void RepeatDetector::process(const float* const* channels, size_t frames,
                             std::vector<Event>& found) {
    const size_t tableMask = mTable.size() - 1;
    const size_t ringMask = mPeaks.size() - 1;
    const size_t prefixMask = mPrefixes.size() - 1;
    // A hash and a peak per frame, a channel at a time (loops the compiler unrolls and
    // vectorises), then the windows in order.
    mBlockHashes.assign(frames, 0);
    mBlockPeaks.assign(frames, 0.0f);
    uint64_t* hashes = mBlockHashes.data();
    float* peaks = mBlockPeaks.data();
    for (size_t c = 0; c < mChannelCount; ++c) {
        const float* samples = channels[c];
        for (size_t i = 0; i < frames; ++i) {
            const float value = samples[i];
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            bits &= value == 0.0f ? 0u : ~0u;  // -0 and +0 are one sample value
            hashes[i] = (hashes[i] + bits + 1) * 0x9E3779B97F4A7C15ull;
            peaks[i] = std::max(peaks[i], std::fabs(value));
        }
    }
    for (size_t i = 0; i < frames; ++i) {
        // A window's hash is the sum of its frames' (mixed) hashes: a difference of two running
        // sums, one addition a frame.
        mPrefix += hashes[i] ^ (hashes[i] >> 29);
        mPeaks[mFrame & ringMask] = peaks[i];
        ++mFrame;
        mPrefixes[mFrame & prefixMask] = mPrefix;
        if (mFrame < mWindow) continue;
        mHash = mPrefix - mPrefixes[(mFrame - mWindow) & prefixMask];
        mWindowHashes[mFrame & ringMask] = mHash;

        // A run goes on while each window equals the one a lag before.
        if (mRunLag != 0 && mWindowHashes[(mFrame - mRunLag) & ringMask] == mHash) {
            mRunLast = mFrame;
            continue;
        }
        if (mRunLag != 0) endRun(found);
        // Earlier occurrences are looked up for the windows whose hash falls in one quarter of
        // the range only: they are chosen by content, so a block and its repeat offer the same
        // windows, and the table is touched for one frame in four.
        if ((mHash >> 62) != 0) continue;
        const uint64_t mixed = mix(mHash);
        Slot& slot = mTable[static_cast<size_t>(mixed) & tableMask];
        const uint32_t check = static_cast<uint32_t>(mixed >> 32);
        const uint32_t frameLow = static_cast<uint32_t>(mFrame);
        uint64_t lag = 0;
        // (Frames compared modulo 2^32: lags are far shorter.)
        if (slot.frame != 0 && slot.check == check && frameLow - slot.frame <= mMaxLag) {
            lag = frameLow - slot.frame;
        }
        slot.check = check;
        slot.frame = frameLow == 0 ? 1 : frameLow;
        if (lag < mWindow) continue;
        mRunLag = lag;
        mRunLast = mFrame;
        // The run began before the window that revealed it.
        mRunFirst = mFrame;
        const uint64_t oldest =
                mFrame > mPeaks.size() - mMaxLag ? mFrame - (mPeaks.size() - mMaxLag) : 0;
        while (mRunFirst - 1 >= std::max<uint64_t>(oldest, lag + mWindow) &&
               mWindowHashes[(mRunFirst - 1) & ringMask] ==
                       mWindowHashes[(mRunFirst - 1 - lag) & ringMask]) {
            --mRunFirst;
        }
    }
}

void RepeatDetector::finish(std::vector<Event>& found) {
    endRun(found);
}

void RepeatDetector::endRun(std::vector<Event>& found) {
    if (mRunLag == 0) return;
    const uint64_t lag = mRunLag;
    mRunLag = 0;
    // Frames equal to the ones lag before: [mRunFirst - mWindow, mRunLast) (0-based, end open).
    const uint64_t begin = mRunFirst - mWindow;
    const uint64_t length = mRunLast - begin;
    // A block repeated once: about lag frames equal (a few more where the audio happens to
    // continue alike). Longer is audio periodic at this lag; shorter a coincidence.
    if (length < lag || length > lag + lag / 8 + 2 || lag < mMinFrames) return;
    float peak = 0;
    for (uint64_t n = begin; n < mRunLast; ++n) {
        peak = std::max(peak, mPeaks[n & (mPeaks.size() - 1)]);
    }
    if (peak < mMinPeak) return;
    Event event;
    event.kind = EventKind::Repeat;
    event.frame = begin;
    event.channel = 0;
    event.severityDb = 20.0 * std::log10(peak);
    event.lengthFrames = lag;
    found.push_back(event);
}

}  // namespace orvpcm
