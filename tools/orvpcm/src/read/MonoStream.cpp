// Mixing down and resampling as the file is read.

#include "read/MonoStream.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orvpcm {

MonoStream::MonoStream(const DumpFile& file, int32_t outputRateHz, uint64_t startFrame, int channel)
    : mReader(file, FrameRange{startFrame, std::nullopt}),
      mRatio(static_cast<double>(outputRateHz) / std::max(file.stream.sampleRateHz, 1)),
      mChannel(channel >= 0 && channel < file.stream.channelCount ? channel : -1) {
    // With equal rates mResampler stays null, and refill() hands the blocks on unchanged.
    if (file.stream.sampleRateHz != outputRateHz) {
        soxr_error_t error = nullptr;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // One channel, since the mix is made before resampling. The null I/O spec means soxr's
        // default of 32-bit float in and out, which the buffers here match.
        mResampler = soxr_create(file.stream.sampleRateHz, outputRateHz, 1, &error, nullptr,
                                 &quality, nullptr);
        if (mResampler == nullptr || error != nullptr) {
            throw ToolError(file.path + ": cannot resample to " + std::to_string(outputRateHz) +
                            " Hz: " + (error != nullptr ? error : "soxr failed"));
        }
    }
}

MonoStream::~MonoStream() {
    if (mResampler != nullptr) soxr_delete(mResampler);
}

// Replaces mPending with the next non-empty piece of output, or returns false at the end. It
// discards what mPending held, so read() calls it only when all of that is taken.
bool MonoStream::refill() {
    mPending.clear();
    mPendingStart = 0;
    // Loops because the resampler may take in a whole block and give nothing back yet; an empty
    // result is not the end.
    while (mPending.empty()) {
        const bool more = mReader.next();
        const size_t frames = more ? mReader.frames() : 0;
        mMono.assign(frames, 0.0f);
        if (mChannel >= 0 && frames > 0) {
            const float* samples = mReader.channel(static_cast<size_t>(mChannel));
            std::copy(samples, samples + frames, mMono.begin());
        } else {
            const size_t channels = mReader.channelCount();
            for (size_t c = 0; c < channels && frames > 0; ++c) {
                const float* samples = mReader.channel(c);
                for (size_t n = 0; n < frames; ++n) mMono[n] += samples[n];
            }
            // The mean rather than the sum keeps the mix within full scale: 0.5 and -0.25 give
            // 0.125.
            const float scale = 1.0f / static_cast<float>(channels);
            for (float& value : mMono) value *= scale;
        }
        if (mResampler == nullptr) {
            if (!more) return false;
            mPending.swap(mMono);
            continue;
        }
        if (!more && mFlushed) return false;
        // Room for the block at the output rate and what the resampler holds back.
        const size_t room = static_cast<size_t>(
                std::ceil(static_cast<double>(frames) * mRatio + soxr_delay(mResampler) + 4096));
        // From 48000 to 16000 Hz, a block of 8192 frames gets 6827 places plus the resampler's
        // delay; resize(made) below trims the surplus.
        mPending.resize(room);
        size_t used = 0;
        size_t made = 0;
        // A null input tells soxr that the input has ended, so it gives out the tail it still
        // holds. This repeats over later calls until nothing more comes.
        const soxr_error_t error = soxr_process(mResampler, more ? mMono.data() : nullptr, frames,
                                                &used, mPending.data(), room, &made);
        if (error != nullptr) throw ToolError(std::string("resampling failed: ") + error);
        mPending.resize(made);
        if (!more && made == 0) mFlushed = true;  // drained
    }
    return true;
}

size_t MonoStream::read(float* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (mPendingStart >= mPending.size() && !refill()) break;
        // A request may span blocks: without resampling, 10000 samples take 8192 from one full
        // block and 1808 from the next, whose rest waits for the next call.
        const size_t take = std::min(count - done, mPending.size() - mPendingStart);
        if (out != nullptr) {
            std::copy(mPending.begin() + static_cast<ptrdiff_t>(mPendingStart),
                      mPending.begin() + static_cast<ptrdiff_t>(mPendingStart + take), out + done);
        }
        mPendingStart += take;
        done += take;
    }
    return done;
}

size_t MonoStream::skip(size_t count) {
    // Skipped samples are still decoded and resampled, so what follows is the same as after
    // reading them. The count is at the output rate.
    return read(nullptr, count);
}

}  // namespace orvpcm
