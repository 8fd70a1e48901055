// How a packed (format 4) buffer reaches its file: which bytes of it each writer keeps, and the
// write(2) calls the library makes for it. A buffer that packs to a piece goes out in one call; a
// longer one in pieces of whole frames, so that a process killed between two calls leaves no torn
// frame in the file.
//
// The test program defines write() itself (it is in the dynamic symbol table, so the library's
// calls reach it first); it notes each call's descriptor and size while a test watches, and
// hands the call on to the C library.

#include <OrvCoreUtils.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdint.h>
#include <unistd.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumpPaths.h"
#include "PackedBytes.h"
#include "TestSupport.h"

namespace {

struct WriteCall {
    int fd;
    size_t bytes;
};

constexpr size_t kMaxCalls = 4096;
std::atomic<bool> gWatching{false};
std::atomic<size_t> gCallCount{0};
WriteCall gCalls[kMaxCalls];

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t bytes) {
    using WriteFunction = ssize_t (*)(int, const void*, size_t);
    static const WriteFunction realWrite =
            reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (gWatching.load(std::memory_order_acquire)) {
        const size_t index = gCallCount.fetch_add(1, std::memory_order_relaxed);
        if (index < kMaxCalls) gCalls[index] = {fd, bytes};
    }
    return realWrite(fd, buffer, bytes);
}

namespace orv_test {
namespace {

using android::OrvAPCallPcmDump;
using android::OrvPcmDump;
using android::String8;

// ---- Which bytes each writer keeps ----

// One buffer the writers are given and what each one's file then holds. Format 4 keeps three
// bytes of every 4-byte group (tests/dump_io/SamplePackingTest.cpp has the packing itself): the
// main and AP-call writers the high three when PCM_DUMP_FLAG_PACK_HIGH_BYTES asks, the record
// writer the low three whatever the flag. Every other format is written as it came.
struct PackInput {
    const char* name;
    int32_t format;
    int32_t flags;
    size_t inputBytes;  // of byteRamp()
    std::string main;
    std::string record;
    std::string apCall;
};

const int32_t kHigh = PCM_DUMP_FLAG_PACK_HIGH_BYTES;
const std::string kLow8 = rampBytesAt({0, 1, 2, 4, 5, 6});
const std::string kHigh8 = rampBytesAt({1, 2, 3, 5, 6, 7});

const PackInput kPackInputs[] = {
        {"Format4Low8", 4, 0, 8, kLow8, kLow8, kLow8},
        {"Format4High8", 4, kHigh, 8, kHigh8, kLow8, kHigh8},
        {"Format4High7", 4, kHigh, 7, rampBytesAt({1, 2, 3}), kLow8, rampBytesAt({1, 2, 3})},
        {"Format4High3", 4, kHigh, 3, "", rampBytesAt({0, 1, 2}), ""},
        {"Format4LowManyGroups", 4, 0, 4 * 5000 + 3, packedRamp(4 * 5000 + 3, 0),
         packedRamp(4 * 5000 + 3, 0), packedRamp(4 * 5000 + 3, 0)},
        {"Format6IgnoresHighFlag", 6, kHigh, 9, byteRamp(9), byteRamp(9), byteRamp(9)},
        {"Format1IgnoresHighFlag", 1, kHigh, 5, byteRamp(5), byteRamp(5), byteRamp(5)},
        {"NoFormatIgnoresHighFlag", 0, kHigh, 5, byteRamp(5), byteRamp(5), byteRamp(5)},
};

// A writer on dumper objects of the test's own: it writes @p bytes as one buffer of the stream
// "packed", tells in @p fileAfterWrite whether its file was there right after that write, closes
// the stream and returns the file's path.
struct PackingWriter {
    const char* name;
    std::string (*writeOnce)(const std::string& bytes, int32_t format, int32_t flags,
                             bool* fileAfterWrite);
    std::string PackInput::*kept;
};

PcmDumpConfig packConfig(PcmDumpUse use, PcmDumpPoint point, int32_t flags, int32_t format,
                         int32_t rateHz = 0, int32_t channels = 0) {
    return {use, point, flags, format, rateHz, channels, nullptr};
}

std::string mainWriteOnce(const std::string& bytes, int32_t format, int32_t flags,
                          bool* fileAfterWrite) {
    OrvPcmDump dumper;
    const PcmDumpConfig config = packConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL,
                                            flags | PCM_DUMP_FLAG_FORCE, format);
    dumper.write(bytes.data(), static_cast<uint32_t>(bytes.size()), config, String8("packed"));
    const std::string path = pcmPath("packed");
    *fileAfterWrite = exists(path);
    dumper.stop(PCM_DUMP_POINT_HAL, String8("packed"));
    return path;
}

std::string recordWriteOnce(const std::string& bytes, int32_t format, int32_t flags,
                            bool* fileAfterWrite) {
    OrvPcmDump dumper;
    dumper.setRecDumpState(1);
    const PcmDumpConfig config =
            packConfig(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY, flags, format);
    dumper.rec_write(bytes.data(), static_cast<uint32_t>(bytes.size()), config, String8("packed"));
    const std::string path = recPath(1, "packed");
    *fileAfterWrite = exists(path);
    dumper.setRecDumpState(0);
    return path;
}

std::string apCallWriteOnce(const std::string& bytes, int32_t format, int32_t flags,
                            bool* fileAfterWrite) {
    OrvAPCallPcmDump dumper;
    dumper.setAPDumpState(1, PCM_DUMP_POINT_HAL);
    const PcmDumpConfig config =
            packConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, flags, format, 48000, 2);
    dumper.write(bytes.data(), static_cast<uint32_t>(bytes.size()), config, String8("packed"));
    const std::string path = apCallPath(1, "packed");
    *fileAfterWrite = exists(path);
    dumper.stopByPoint(PCM_DUMP_POINT_TRACK);
    return path;
}

const PackingWriter kPackingWriters[] = {
        {"Main", mainWriteOnce, &PackInput::main},
        {"Record", recordWriteOnce, &PackInput::record},
        {"APCall", apCallWriteOnce, &PackInput::apCall},
};

struct WriterPackCase {
    std::string name;  // the writer's name and the input's
    const PackingWriter* writer;
    const PackInput* input;
};

std::vector<WriterPackCase> writerPackCases() {
    std::vector<WriterPackCase> cases;
    for (const PackingWriter& writer : kPackingWriters) {
        for (const PackInput& input : kPackInputs) {
            cases.push_back({std::string(writer.name) + input.name, &writer, &input});
        }
    }
    return cases;
}

class WriterPacking : public RootTest, public ::testing::WithParamInterface<WriterPackCase> {};

// The file holds what the writer's rule keeps of the buffer; it is opened even when nothing of
// the buffer is left to write.
TEST_P(WriterPacking, FileHoldsTheBytesItsWriterKeeps) {
    const WriterPackCase& c = GetParam();
    bool fileAfterWrite = false;
    const std::string path = c.writer->writeOnce(byteRamp(c.input->inputBytes), c.input->format,
                                                 c.input->flags, &fileAfterWrite);
    EXPECT_TRUE(fileAfterWrite) << path;
    EXPECT_EQ(c.input->*c.writer->kept, readFile(path));
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterPacking, ::testing::ValuesIn(writerPackCases()),
                         CaseName());

// ---- The write(2) calls of a packed buffer ----

constexpr size_t kPieceBytes = 16 * 1024;

struct PackedCase {
    const char* name;
    int32_t channelCount;
    size_t frames;
    bool keepHighBytes;
};

// The samples of @p frames frames of @p channelCount channels (at least one), 4 bytes each.
std::string samplesOf(const PackedCase& c) {
    const size_t channels = c.channelCount > 0 ? static_cast<size_t>(c.channelCount) : 1;
    return byteRamp(4 * channels * c.frames, 7);
}

// The file the descriptor @p fd of this process is open on.
std::string targetOf(int fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

class PackedWrite : public RootTest, public ::testing::WithParamInterface<PackedCase> {
  protected:
    void TearDown() override { gWatching = false; }

    // Writes one buffer of the case forced into the dump directory and returns the sizes of the
    // write(2) calls that went to its file (the stream is still open, so its descriptor still
    // tells where it goes).
    std::vector<size_t> writeOnce(const std::string& samples, const std::string& path) {
        const PackedCase& c = GetParam();
        const int32_t flags =
                PCM_DUMP_FLAG_FORCE | (c.keepHighBytes ? PCM_DUMP_FLAG_PACK_HIGH_BYTES : 0);
        gCallCount = 0;
        gWatching = true;
        orv_pcm_writec(samples.data(), static_cast<uint32_t>(samples.size()), PCM_DUMP_USE_DEBUG,
                       PCM_DUMP_POINT_HAL, flags, PCM_DUMP_FORMAT_PCM_8_24_BIT, 48000,
                       c.channelCount, "packed");
        gWatching = false;
        const size_t count = gCallCount.load();
        EXPECT_LE(count, kMaxCalls);
        std::vector<size_t> sizes;
        for (size_t i = 0; i < count && i < kMaxCalls; ++i) {
            if (targetOf(gCalls[i].fd) == path) sizes.push_back(gCalls[i].bytes);
        }
        return sizes;
    }
};

TEST_P(PackedWrite, EveryWriteIsWholeFramesAndABufferThatFitsIsOneWrite) {
    const PackedCase& c = GetParam();
    const std::string samples = samplesOf(c);
    const std::string expected = keptBytes(samples, c.keepHighBytes ? 1 : 0);
    const std::string path =
            dumpDir() + "/debug_hal_packed_48000hz_24bit" +
            (c.channelCount > 0 ? "_" + std::to_string(c.channelCount) + "ch" : "") + ".pcm";
    const size_t frameBytes =
            c.channelCount > 0 && 3 * static_cast<size_t>(c.channelCount) <= kPieceBytes
                    ? 3 * static_cast<size_t>(c.channelCount)
                    : 3;

    // Twice, so that the second buffer goes to a stream that is already open.
    for (int round = 0; round < 2; ++round) {
        const std::vector<size_t> sizes = writeOnce(samples, path);
        ASSERT_FALSE(sizes.empty()) << "no write reached " << path;
        size_t total = 0;
        for (size_t bytes : sizes) {
            EXPECT_EQ(0u, bytes % frameBytes) << bytes << " bytes is not whole frames";
            EXPECT_LE(bytes, kPieceBytes);
            total += bytes;
        }
        EXPECT_EQ(expected.size(), total);
        if (expected.size() <= kPieceBytes) {
            EXPECT_EQ(1u, sizes.size()) << "a buffer that fits went out in pieces";
        } else {
            // As few pieces as whole frames allow.
            const size_t perPiece = kPieceBytes / frameBytes * frameBytes;
            EXPECT_EQ((expected.size() + perPiece - 1) / perPiece, sizes.size());
        }
    }
    orv_pcm_stopc(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_8_24_BIT, 48000,
                  c.channelCount, "packed");
    const std::string content = readFile(path);
    EXPECT_EQ(2 * expected.size(), content.size());
    EXPECT_TRUE(content == expected + expected) << "the file is not the packed samples";
}

const PackedCase kPackedCases[] = {
        // 10 ms at 48 kHz: one write each.
        {"Mono10ms", 1, 480, false},
        {"ThreeChannels10ms", 3, 480, false},
        {"SixChannels10ms", 6, 480, false},
        {"SixChannels10msHighBytes", 6, 480, true},
        {"EightChannels10ms", 8, 480, false},
        {"UnknownChannels10ms", 0, 960, false},
        // Longer than a piece: pieces of whole frames.
        {"ThreeChannelsOneSecond", 3, 48000, false},
        {"SixChannelsOneSecond", 6, 48000, false},
        {"SixChannelsOneSecondHighBytes", 6, 48000, true},
        {"FiveChannelsOneSecond", 5, 48000, false},
        {"UnknownChannelsOneSecond", 0, 96000, false},
        // A frame longer than a piece: whole samples at least.
        {"FrameLongerThanAPiece", 6000, 3, false},
};

INSTANTIATE_TEST_SUITE_P(Table, PackedWrite, ::testing::ValuesIn(kPackedCases), CaseName());

}  // namespace
}  // namespace orv_test
