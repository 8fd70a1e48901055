// Block-by-block reading: the same samples as a whole read, whatever the block size and range, and
// inputs that are no dump files refused without hanging.

#include "read/FrameReader.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"

using orvpcm::FrameRange;
using orvpcm::FrameReader;
using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

namespace {

// Bytes that decode to distinct values in every coding: byte i of the file is i * 37 + 11.
std::string patternBytes(size_t count) {
    std::string bytes(count, '\0');
    // The cast keeps the low 8 bits: byte 0 is 11, byte 1 is 48, and byte 7 is 270 - 256 = 14. As
    // 37 is odd, the pattern runs through all 256 byte values before it repeats, so a read shifted
    // by a few bytes shows up.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    return bytes;
}

// Sample @p index of @p bytes in @p encoding, scaled to [-1, 1) as the coding defines it.
float expectedSample(const std::string& bytes, orvpcm::Encoding encoding, size_t index) {
    // Goes through uint8_t because char may be signed: a byte of 0x80 or more would otherwise be
    // sign-extended and spoil the OR with its neighbours.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    switch (encoding) {
        case orvpcm::Encoding::Pcm8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1.0 and 255 gives 127 /
            // 128.
            return static_cast<float>((byte(index) - 128) / 128.0);
        case orvpcm::Encoding::Pcm16:
            // Low byte first; the int16_t cast brings back the sign. The pattern's first two
            // bytes, 11 and 48, make 0x300B = 12299, which is about 0.375.
            return static_cast<float>(
                    static_cast<int16_t>(byte(2 * index) | (byte(2 * index + 1) << 8)) / 32768.0);
        case orvpcm::Encoding::Pcm24Packed: {
            // Places the three bytes in the top of a 32-bit word so that the shift back down by 8
            // carries the sign. Bytes FF FF FF become 0xFFFFFF00, and then -1.
            const int32_t value =
                    static_cast<int32_t>((static_cast<uint32_t>(byte(3 * index)) << 8) |
                                         (static_cast<uint32_t>(byte(3 * index + 1)) << 16) |
                                         (static_cast<uint32_t>(byte(3 * index + 2)) << 24));
            return static_cast<float>((value >> 8) / 8388608.0);
        }
        case orvpcm::Encoding::Pcm32: {
            // The top byte is widened to uint32_t before its shift, since 128 or more shifted by
            // 24 does not fit a signed int.
            const uint32_t value = byte(4 * index) | (byte(4 * index + 1) << 8) |
                                   (byte(4 * index + 2) << 16) |
                                   (static_cast<uint32_t>(byte(4 * index + 3)) << 24);
            return static_cast<float>(static_cast<int32_t>(value) / 2147483648.0);
        }
        case orvpcm::Encoding::Float: {
            float value;
            // Copied rather than read through a float pointer, which would break the aliasing and
            // alignment rules on a char buffer.
            std::memcpy(&value, bytes.data() + 4 * index, sizeof(value));
            return value;
        }
        default:
            return NAN;
    }
}

bool sameBits(float a, float b) {
    // Stricter than ==: it tells 0.0 from -0.0, and it lets a NaN match an identical NaN.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// One read of the pattern file. Rate, coding and channel count come from fileName, so changing the
// name changes how the same bytes are decoded. An empty frameCount means up to the end of the
// file.
struct ReadCase {
    const char* name;
    const char* fileName;
    size_t blockFrames;
    uint64_t startFrame;
    std::optional<uint64_t> frameCount;
};

class FrameReaderBlocks : public ::testing::TestWithParam<ReadCase> {};

// Every block, as planar and as interleaved floats, holds the samples of the same frames of the
// file, decoded as each coding defines.
TEST_P(FrameReaderBlocks, MatchTheFile) {
    const ReadCase& param = GetParam();
    const std::string path = orvpcm_test::freshTestDir() + "/" + param.fileName;
    // 6005 bytes leave a remainder for every frame size in the table: 16-bit stereo gives 1501
    // frames and 1 byte, 24-bit stereo 1000 frames and 5 bytes.
    const std::string bytes = patternBytes(6000 + 5);  // a partial frame at the end
    orvpcm_test::writeBytes(path, bytes);
    const orvpcm::DumpFile file = orvpcm::inspectDumpFile(path, {});
    orvpcm::requirePcm(file, false);
    const size_t channels = static_cast<size_t>(file.stream.channelCount);
    const orvpcm::Encoding encoding = file.stream.encoding;
    const int bits = orvpcm::bytesPerSample(encoding) * 8;
    // The largest positive sample is one step below 1.0: 127 / 128 for 8-bit, 32767 / 32768 for
    // 16-bit. For 32-bit that step is too small for a float, and the value rounds to 1.0.
    const float positiveFullScale = encoding == orvpcm::Encoding::Float || bits == 32
                                            ? 1.0f
                                            : static_cast<float>(1.0 - std::ldexp(1.0, 1 - bits));

    FrameReader reader(file, {param.startFrame, param.frameCount}, param.blockFrames);
    const uint64_t fileFrames = file.frameCount();
    // Clamping the start first keeps the subtraction below from wrapping around. A start of
    // 1048576 in a file of 3002 frames becomes 3002, which leaves 0 frames.
    const uint64_t start = std::min(param.startFrame, fileFrames);
    // The count is cut to what remains: from frame 2990 of 3002, a request for 1000 frames yields
    // 12.
    const uint64_t expectedFrames =
            std::min(param.frameCount.value_or(UINT64_MAX), fileFrames - start);
    EXPECT_EQ(start, reader.rangeStartFrame());
    EXPECT_EQ(expectedFrames, reader.rangeFrameCount());
    EXPECT_EQ(positiveFullScale, reader.positiveFullScale());

    // Where the next block has to begin. Advancing it by the frames delivered proves that blocks
    // neither overlap nor leave gaps.
    uint64_t expectedFirst = start;
    while (reader.next()) {
        ASSERT_EQ(expectedFirst, reader.firstFrame());
        ASSERT_LE(reader.frames(), param.blockFrames);
        // Taken before the channel() calls and read between them, so this pointer has to stay
        // valid while the planar data of the same block is fetched.
        const float* interleaved = reader.interleaved();
        for (size_t c = 0; c < channels; ++c) {
            const float* samples = reader.channel(c);
            for (size_t i = 0; i < reader.frames(); ++i) {
                // The sample index counts from the start of the file, not of the block or the
                // range: in stereo, frame 5 of channel 1 is sample 11.
                const float expected =
                        expectedSample(bytes, encoding, (expectedFirst + i) * channels + c);
                ASSERT_TRUE(sameBits(expected, samples[i]))
                        << "channel " << c << " frame " << i << ": " << samples[i];
                ASSERT_TRUE(sameBits(expected, interleaved[i * channels + c]));
            }
        }
        expectedFirst += reader.frames();
    }
    EXPECT_EQ(start + expectedFrames, expectedFirst);
    // Asking again after the end must keep returning false.
    EXPECT_FALSE(reader.next());
}

// Block sizes are chosen not to divide the range evenly, as with 3002 mono frames in blocks of 7,
// or to exceed it, as with 12 frames in a block of 1000. The last two range cases and the empty
// one check the clamping.
const ReadCase kReadCases[] = {
        {"Pcm16StereoAll", "a_48000hz_16bit_2ch.pcm", 64, 0, std::nullopt},
        {"Pcm16MonoOddBlocks", "a_8000hz_16bit_1ch.pcm", 7, 0, std::nullopt},
        {"Pcm8ThreeChannels", "a_8000hz_8bit_3ch.pcm", 100, 0, std::nullopt},
        {"Pcm24Packed", "a_48000hz_24bit_2ch.pcm", 33, 5, std::nullopt},
        {"Pcm32Range", "a_48000hz_32bit_1ch.pcm", 50, 100, 333},
        {"FloatSixChannels", "a_48000hz_float_6ch.pcm", 16, 10, 40},
        {"RangePastTheEnd", "a_48000hz_16bit_1ch.pcm", 64, 1u << 20, 10},
        {"RangeRunningPastTheEnd", "a_48000hz_16bit_1ch.pcm", 1000, 2990, 1000},
        {"EmptyRange", "a_48000hz_16bit_1ch.pcm", 64, 10, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, FrameReaderBlocks, ::testing::ValuesIn(kReadCases),
                         orv_test::CaseName());

TEST(FrameRangeOfSeconds, RoundsToFramesAndClampsNegatives) {
    // 1.5 s and 0.25 s at 48000 Hz are 72000 and 12000 frames. A negative start becomes frame 0,
    // and a missing duration stays missing instead of turning into 0 frames.
    const FrameRange range = orvpcm::frameRangeOfSeconds(1.5, 0.25, 48000);
    EXPECT_EQ(72000u, range.startFrame);
    EXPECT_EQ(12000u, range.frameCount.value_or(0));
    EXPECT_EQ(0u, orvpcm::frameRangeOfSeconds(-3, std::nullopt, 8000).startFrame);
    EXPECT_FALSE(orvpcm::frameRangeOfSeconds(0, std::nullopt, 8000).frameCount.has_value());
}

struct HostileInputCase {
    const char* name;
    const char* fileName;
    bool fifo;                      // a FIFO nobody writes to, else 64 bytes of samples
    std::vector<std::string> args;  // the file name is appended
    const char* message;
};

class HostileInput : public ::testing::TestWithParam<HostileInputCase> {};

// Inputs that are no dump files, or declare streams no device has, are refused with a message
// (a FIFO is not opened for a blocking read, a huge channel count allocates nothing).
TEST_P(HostileInput, RefusedWithAMessage) {
    const HostileInputCase& param = GetParam();
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string path = dir + "/" + param.fileName;
    if (param.fifo) {
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
        // tool that opened it before checking the file type would hang this test.
        ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    } else {
        // For a 16-bit stereo name these are 16 whole frames, so the refusal has to come from the
        // declared rate or channel count and not from the data.
        orvpcm_test::writeBytes(path, std::string(64, '\x11'));
    }
    std::vector<std::string> args = param.args;
    args.push_back(param.fileName);
    const ToolRun run = runTool(args, dir);
    EXPECT_NE(0, run.exitCode) << run.err;
    // A process killed by signal N is usually reported as 128 + N, so a crash would pass the
    // nonzero check above but fails here.
    EXPECT_LT(run.exitCode, 128) << "killed by a signal: " << run.err;
    EXPECT_NE(std::string::npos, run.err.find(param.message)) << run.err;
    // The refusal has to come from checking the count, not from an allocation that was tried and
    // failed.
    EXPECT_EQ(std::string::npos, run.err.find("bad_alloc")) << run.err;
}

// Limits are 1024 channels and 1536000 Hz. They apply to values from the file name and from
// options alike: the last row passes 1536001, one above the limit, through --rate.
const HostileInputCase kHostileInputCases[] = {
        {"StatsFifo", "debug_track_x_48000hz_16bit_2ch.pcm", true, {"stats"}, "not a regular file"},
        {"WavFifo", "debug_track_x_48000hz_16bit_2ch.pcm", true, {"wav"}, "not a regular file"},
        {"PlotFifo",
         "debug_track_x_48000hz_16bit_2ch.pcm",
         true,
         {"plot", "-o", "p.png"},
         "not a regular file"},
        {"StatsHugeChannelCount",
         "debug_track_x_48000hz_16bit_2147483647ch.pcm",
         false,
         {"stats"},
         "2147483647 channels is more than orvpcm reads (1 to 1024); give --channels"},
        {"PlotChannelCountJustTooLarge",
         "debug_track_x_48000hz_16bit_6710887ch.pcm",
         false,
         {"plot", "-o", "p.png"},
         "6710887 channels is more than orvpcm reads"},
        {"WavHugeRate",
         "debug_track_x_2147483647hz_16bit_2ch.pcm",
         false,
         {"wav"},
         "2147483647 Hz is more than orvpcm reads (1 to 1536000 Hz); give --rate"},
        {"RateOptionBoundedAlike",
         "rec_main.pcm",
         false,
         {"stats", "--format", "16bit", "--channels", "1", "--rate", "1536001"},
         "--rate"},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(kHostileInputCases),
                         orv_test::CaseName());

// A name's impossible channel count is no obstacle once --channels replaces it.
TEST(HostileInputOverride, ChannelsOptionReplacesAHugeDeclaredCount) {
    const std::string dir = orvpcm_test::freshTestDir();
    orvpcm_test::writeBytes(dir + "/debug_track_x_48000hz_16bit_2147483647ch.pcm",
                            std::string(64, '\x11'));
    // Rate and coding still come from the name; only the channel count is replaced, which makes
    // the 64 bytes 16 stereo frames.
    const ToolRun run = runTool(
            {"stats", "--channels", "2", "debug_track_x_48000hz_16bit_2147483647ch.pcm"}, dir);
    EXPECT_EQ(0, run.exitCode) << run.err;
}

}  // namespace
