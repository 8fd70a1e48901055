// Block-by-block reading and decoding of dump files.

#include "read/FrameReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace orvpcm {

namespace {

// One sample of each coding as a float in [-1, 1).
struct Pcm8Sample {
    static constexpr size_t kBytes = 1;
    // Unsigned 8-bit has its zero at 128, so that is taken off before scaling: 0 gives -1, 128
    // gives 0 and 255 gives 127/128.
    static float read(const uint8_t* p) { return (static_cast<int>(p[0]) - 128) * (1.0f / 128); }
};
struct Pcm16Sample {
    static constexpr size_t kBytes = 2;
    static float read(const uint8_t* p) {
        int16_t raw;
        // Copied because a byte pointer promises no alignment for int16_t. The bytes keep their
        // order, so the little-endian file is read rightly on a little-endian host; the 32-bit and
        // float readers rely on the same.
        std::memcpy(&raw, p, sizeof(raw));
        return raw * (1.0f / 32768);
    }
};
struct Pcm24Sample {
    static constexpr size_t kBytes = 3;
    static float read(const uint8_t* p) {
        const uint32_t value = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        // Shifting up by 8 puts the sample's sign bit into bit 31, and the signed shift back down
        // copies it into the top byte: FF FF FF becomes 0xFFFFFF00, then -1. Without it negative
        // samples would read as large positive ones.
        return static_cast<float>(static_cast<int32_t>(value << 8) >> 8) * (1.0f / 8388608);
    }
};
struct Pcm32Sample {
    static constexpr size_t kBytes = 4;
    static float read(const uint8_t* p) {
        int32_t raw;
        std::memcpy(&raw, p, sizeof(raw));
        // The cast to float is where precision is lost: 2147483647 / 2^31 rounds up to exactly 1,
        // which is why positiveFullScaleOf() answers 1 for this coding.
        return static_cast<float>(static_cast<double>(raw) * (1.0 / 2147483648.0));
    }
};
struct FloatSample {
    static constexpr size_t kBytes = 4;
    static float read(const uint8_t* p) {
        float raw;
        std::memcpy(&raw, p, sizeof(raw));
        // Passed on unscaled and unclamped, so values beyond full scale reach the caller as
        // stored.
        return raw;
    }
};

template <typename Sample>
void decodeInterleaved(const uint8_t* bytes, size_t samples, float* out) {
    for (size_t i = 0; i < samples; ++i) out[i] = Sample::read(bytes + i * Sample::kBytes);
}

// Gives each channel its own run, starting at channel * stride. The stride is the block's
// capacity, not its frame count, so a short last block keeps the same channel starts: with a
// stride of 8192, frame 5 of channel 1 lands at out[8197].
template <typename Sample>
void decodePlanar(const uint8_t* bytes, size_t frames, size_t channels, size_t stride, float* out) {
    if (channels == 1) {
        decodeInterleaved<Sample>(bytes, frames, out);
        return;
    }
    for (size_t frame = 0; frame < frames; ++frame) {
        const uint8_t* sample = bytes + frame * channels * Sample::kBytes;
        for (size_t channel = 0; channel < channels; ++channel) {
            out[channel * stride + frame] = Sample::read(sample + channel * Sample::kBytes);
        }
    }
}

// Picks the sample type once per block, so the decoding loops carry no switch. Action is a class
// template because a function template cannot be passed as a template argument.
template <template <typename> class Action, typename... Args>
void forEncoding(Encoding encoding, Args&&... args) {
    switch (encoding) {
        case Encoding::Pcm8:
            Action<Pcm8Sample>::run(args...);
            break;
        case Encoding::Pcm16:
            Action<Pcm16Sample>::run(args...);
            break;
        case Encoding::Pcm24Packed:
            Action<Pcm24Sample>::run(args...);
            break;
        case Encoding::Pcm32:
            Action<Pcm32Sample>::run(args...);
            break;
        case Encoding::Float:
            Action<FloatSample>::run(args...);
            break;
        // Codings without a sample reader write nothing, and the output buffer stays as it was.
        default:
            break;
    }
}

template <typename Sample>
struct InterleavedAction {
    static void run(const uint8_t* bytes, size_t samples, float* out) {
        decodeInterleaved<Sample>(bytes, samples, out);
    }
};
template <typename Sample>
struct PlanarAction {
    static void run(const uint8_t* bytes, size_t frames, size_t channels, size_t stride,
                    float* out) {
        decodePlanar<Sample>(bytes, frames, channels, stride, out);
    }
};

}  // namespace

float FrameReader::positiveFullScaleOf(Encoding encoding) {
    const int bits = bytesPerSample(encoding) * 8;
    if (encoding == Encoding::Float || bits >= 32) return 1.0f;
    // For 16-bit this is 1 - 2^-15 = 32767/32768, the value Pcm16Sample gives for 32767.
    return static_cast<float>(1.0 - std::ldexp(1.0, 1 - bits));
}

FrameReader::FrameReader(const DumpFile& file, const FrameRange& range, size_t blockFrames)
    : mPath(file.path),
      mInput(openDumpInput(file)),
      mEncoding(file.stream.encoding),
      mChannelCount(static_cast<size_t>(std::max(file.stream.channelCount, 1))),
      mFrameBytes(static_cast<size_t>(file.frameBytes())),
      mSampleRateHz(file.stream.sampleRateHz),
      mPositiveFullScale(positiveFullScaleOf(file.stream.encoding)),
      mBlockFrames(std::max<size_t>(blockFrames, 1)) {
    const uint64_t fileFrames = file.frameCount();
    mRangeStart = std::min(range.startFrame, fileFrames);
    // The start is clipped first so that this subtraction cannot wrap. In a file of 1000 frames, a
    // start of 900 with a count of 500 leaves 100 frames, and a start of 1200 becomes 1000 with
    // none.
    mRangeFrames = std::min(range.frameCount.value_or(UINT64_MAX), fileFrames - mRangeStart);
    mNextFrame = mRangeStart;
    mFirstFrame = mRangeStart;
    // Sized once for a full block and overwritten by each next(), so what bytes() points to
    // changes with the block.
    mBytes.resize(mBlockFrames * mFrameBytes);
    // Only a hint to the kernel; the result is ignored because reading works without it.
    posix_fadvise(mInput.get(), static_cast<off_t>(mRangeStart * mFrameBytes),
                  static_cast<off_t>(mRangeFrames * mFrameBytes), POSIX_FADV_SEQUENTIAL);
}

bool FrameReader::next() {
    const uint64_t rangeEnd = mRangeStart + mRangeFrames;
    mFirstFrame = mNextFrame;
    mFrames = static_cast<size_t>(std::min<uint64_t>(mBlockFrames, rangeEnd - mNextFrame));
    // The float forms belong to the previous block; clearing both flags makes them be decoded
    // again from the new bytes.
    mHaveInterleaved = false;
    mHavePlanar = false;
    if (mFrames == 0) return false;
    const size_t want = mFrames * mFrameBytes;
    size_t got = 0;
    while (got < want) {
        const off_t offset = static_cast<off_t>(mNextFrame * mFrameBytes + got);
        // A read may return fewer bytes than asked, so the loop continues at the byte reached
        // until the block is whole.
        const ssize_t n = pread(mInput.get(), mBytes.data() + got, want - got, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(mPath + ": " + std::strerror(errno));
        if (n == 0) throw ToolError(mPath + ": shorter than its size; changed while read?");
        got += static_cast<size_t>(n);
    }
    // Advanced only once the whole block is in, so a throw above leaves the position at the block
    // that failed.
    mNextFrame += mFrames;
    return true;
}

const float* FrameReader::interleaved() {
    if (!mHaveInterleaved) {
        mInterleaved.resize(mBlockFrames * mChannelCount);
        // Decodes only the frames present; in a short last block the floats after them are left
        // over and not part of it.
        forEncoding<InterleavedAction>(mEncoding, mBytes.data(), mFrames * mChannelCount,
                                       mInterleaved.data());
        mHaveInterleaved = true;
    }
    return mInterleaved.data();
}

const float* FrameReader::channel(size_t channel) {
    if (!mHavePlanar) {
        mPlanar.resize(mBlockFrames * mChannelCount);
        // The first request decodes all channels of the block; asking for another channel then
        // only moves the pointer. The channel index is not checked here.
        forEncoding<PlanarAction>(mEncoding, mBytes.data(), mFrames, mChannelCount, mBlockFrames,
                                  mPlanar.data());
        mHavePlanar = true;
    }
    return mPlanar.data() + channel * mBlockFrames;
}

FrameRange frameRangeOfSeconds(double startSeconds, std::optional<double> durationSeconds,
                               int32_t sampleRateHz) {
    FrameRange range;
    // Without a known rate, one second counts as one frame.
    const double rate = sampleRateHz > 0 ? sampleRateHz : 1;
    auto frames = [&](double seconds) {
        // Negative times become 0 and the rest round to the nearest frame: 1.00001 s at 48000 Hz
        // is 48000.48, so frame 48000.
        const double value = std::floor(std::max(seconds, 0.0) * rate + 0.5);
        // Converting a double beyond the range of uint64_t is undefined, so values near 2^64
        // (about 1.845e19) saturate; FrameReader then clips them to the file.
        return value >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(value);
    };
    range.startFrame = frames(startSeconds);
    if (durationSeconds) range.frameCount = frames(*durationSeconds);
    return range;
}

}  // namespace orvpcm
