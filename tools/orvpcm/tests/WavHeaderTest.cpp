// WAV headers as sox lays them out: a table of formats and the chunks each must get.

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"
#include "write/WavConvert.h"
#include "write/WavHeader.h"

namespace {

using orvpcm::WavCoding;

// Builds the value from the last byte back to the first, so the bytes 80 BB 00 00 give 0xBB80,
// which is 48000. The cast to uint8_t keeps a byte such as 0xBB from being sign-extended where
// char is signed. The size must be at most 4, and nothing checks that the range lies inside the
// string.
uint32_t le(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

uint64_t le64(const std::string& bytes, size_t at) {
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return le(bytes, at, 4) | (static_cast<uint64_t>(le(bytes, at + 4, 4)) << 32);
}

// The chunks of a header, by id: where each body starts and how long it is.
struct Chunk {
    // Offset in the header string of the body, just past the chunk's 8 bytes of id and size.
    size_t at = 0;
    uint32_t size = 0;
};

// Walks the chunks after the 12 bytes of RIFF id, size and WAVE. A repeated id overwrites its
// entry in the map but shows up twice in the order, which may be null when the caller does not
// need it.
std::map<std::string, Chunk> chunksOf(const std::string& header, std::vector<std::string>* order) {
    std::map<std::string, Chunk> chunks;
    size_t at = 12;
    while (at + 8 <= header.size()) {
        const std::string id = header.substr(at, 4);
        const uint32_t size = le(header, at + 4, 4);
        chunks[id] = {at + 8, size};
        if (order != nullptr) order->push_back(id);
        // The data size counts samples that are not in the header string, so the walk ends here.
        if (id == "data") break;
        // Chunks start at even offsets, and the pad byte is not part of the size: a body of 31
        // bytes takes 8 + 31 + 1 = 40.
        at += 8 + size + size % 2;
    }
    return chunks;
}

struct HeaderCase {
    const char* name;
    WavCoding coding;
    int bits;
    int channels;
    uint16_t tag;
    // Body size of the fmt chunk: 16 for the plain fields, 18 with cbSize, 40 with the extensible
    // part.
    uint32_t fmtBytes;
    // Compared only when the tag is the extensible one; other rows hold 0.
    uint32_t channelMask;  // of an extensible fmt chunk
    bool fact;
};

class WavHeaderLayout : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeaderLayout, MatchesSox) {
    const HeaderCase& test = GetParam();
    orvpcm::WavFormat format;
    format.coding = test.coding;
    format.bitsPerSample = test.bits;
    format.channelCount = test.channels;
    format.sampleRateHz = 48000;
    // An even count keeps the data size even in every row, so the pad term below is 0 here;
    // OddDataIsPadded covers the other case.
    const uint32_t frames = 10;
    format.dataBytes = frames * test.channels * (test.bits / 8);
    const std::string header = orvpcm::wavHeader(format);

    EXPECT_EQ("RIFF", header.substr(0, 4));
    EXPECT_EQ("WAVE", header.substr(8, 4));
    // The RIFF size leaves out its own 8 bytes of id and size but includes the samples and their
    // pad byte.
    EXPECT_EQ(header.size() - 8 + format.dataBytes + format.dataBytes % 2, le(header, 4, 4));
    std::vector<std::string> order;
    const auto chunks = chunksOf(header, &order);
    // Comparing the whole list catches an unexpected or repeated chunk as well as a wrong order.
    EXPECT_EQ(test.fact ? (std::vector<std::string>{"fmt ", "fact", "data"})
                        : (std::vector<std::string>{"fmt ", "data"}),
              order);
    const size_t fmt = chunks.at("fmt ").at;
    EXPECT_EQ(test.fmtBytes, chunks.at("fmt ").size);
    EXPECT_EQ(test.tag, le(header, fmt, 2));
    EXPECT_EQ(static_cast<uint32_t>(test.channels), le(header, fmt + 2, 2));
    EXPECT_EQ(48000u, le(header, fmt + 4, 4));
    // Samples are packed without filler: 24-bit stereo takes 2 * 24 / 8 = 6 bytes a frame, hence
    // 288000 bytes a second.
    const uint32_t blockAlign = test.channels * test.bits / 8;
    EXPECT_EQ(48000u * blockAlign, le(header, fmt + 8, 4));
    EXPECT_EQ(blockAlign, le(header, fmt + 12, 2));
    EXPECT_EQ(static_cast<uint32_t>(test.bits), le(header, fmt + 14, 2));
    if (test.fmtBytes >= 18) {
        // cbSize counts the bytes that follow it: 0 of 18, or 22 of 40.
        EXPECT_EQ(test.fmtBytes - 18, le(header, fmt + 16, 2)) << "cbSize";
    }
    if (test.tag == orvpcm::kWaveFormatExtensible) {
        EXPECT_EQ(static_cast<uint32_t>(test.bits), le(header, fmt + 18, 2)) << "valid bits";
        EXPECT_EQ(test.channelMask, le(header, fmt + 20, 4));
        // The sub-format GUID opens with the coding that the tag would otherwise give. No row
        // pairs a float with the extensible tag, so 1 is the value compared.
        EXPECT_EQ(test.coding == WavCoding::Float32 ? 3u : 1u, le(header, fmt + 24, 2));
        // The explicit length is needed because the literal contains NULs. These 14 bytes end the
        // body at 26 + 14 = 40.
        EXPECT_EQ(std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14),
                  header.substr(fmt + 26, 14));
    }
    if (test.fact) {
        // The fact chunk counts frames, not samples, so stereo also gives 10.
        EXPECT_EQ(frames, le(header, chunks.at("fact").at, 4));
    }
    EXPECT_EQ(format.dataBytes, chunks.at("data").size);
    EXPECT_EQ(header.size(), chunks.at("data").at) << "the samples follow the data chunk's header";
}

// What sox 14.4 writes for each (checked byte for byte against its output).
const HeaderCase kHeaderCases[] = {
        {"Unsigned8Mono", WavCoding::Unsigned8, 8, 1, 0x0001, 16, 0, false},
        {"Pcm16Mono", WavCoding::Signed, 16, 1, 0x0001, 16, 0, false},
        {"Pcm16Stereo", WavCoding::Signed, 16, 2, 0x0001, 16, 0, false},
        {"Pcm16ThreeChannels", WavCoding::Signed, 16, 3, 0xFFFE, 40, 0x7, true},
        {"Pcm16Quad", WavCoding::Signed, 16, 4, 0xFFFE, 40, 0x33, true},
        {"Pcm16FiveOne", WavCoding::Signed, 16, 6, 0xFFFE, 40, 0x3F, true},
        {"Pcm16SevenOne", WavCoding::Signed, 16, 8, 0xFFFE, 40, 0x63F, true},
        {"Pcm16NineChannelsNoMask", WavCoding::Signed, 16, 9, 0xFFFE, 40, 0, true},
        {"Unsigned8SixChannels", WavCoding::Unsigned8, 8, 6, 0xFFFE, 40, 0x3F, true},
        {"Pcm24Mono", WavCoding::Signed, 24, 1, 0xFFFE, 40, 0x4, true},
        {"Pcm24Stereo", WavCoding::Signed, 24, 2, 0xFFFE, 40, 0x3, true},
        {"Pcm32Stereo", WavCoding::Signed, 32, 2, 0xFFFE, 40, 0x3, true},
        {"FloatMono", WavCoding::Float32, 32, 1, 0x0003, 18, 0, true},
        {"FloatStereo", WavCoding::Float32, 32, 2, 0x0003, 18, 0, true},
        // sox's own reader warns of an extensible float fmt chunk, so floats keep their tag.
        {"FloatSixChannels", WavCoding::Float32, 32, 6, 0x0003, 18, 0, true},
};

// Each row of the table runs as a test of its own.
INSTANTIATE_TEST_SUITE_P(Table, WavHeaderLayout, ::testing::ValuesIn(kHeaderCases),
                         orv_test::CaseName());

TEST(WavHeader, ChannelMasksAsSoxAndFfmpegAssignThem) {
    // Indexed by channel count. A nonzero mask has one bit per channel, as 0x70F has 3 + 4 = 7;
    // counts without a layout here give 0.
    const uint32_t expected[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F, 0, 0};
    for (int channels = 0; channels <= 10; ++channels) {
        EXPECT_EQ(expected[channels], orvpcm::wavChannelMask(channels)) << channels << " channels";
    }
}

TEST(WavHeader, InfoListHoldsTheTexts) {
    orvpcm::WavFormat format;
    format.sampleRateHz = 8000;
    format.dataBytes = 3 * 2;
    format.title = "playback_hal_x_8000hz_16bit_1ch";
    format.comment = "use=playback point=hal label=x";  // odd length with its NUL: padded
    const std::string header = orvpcm::wavHeader(format);
    const auto chunks = chunksOf(header, nullptr);
    ASSERT_EQ(1u, chunks.count("LIST"));
    const Chunk list = chunks.at("LIST");
    // Each size includes the text's NUL but not the pad: the title is 31 + 1 = 32 (0x20), the
    // comment 30 + 1 = 31 (0x1f) plus one pad byte. The length is spelled out because of the
    // embedded NULs.
    EXPECT_EQ(std::string("INFO"
                          "INAM\x20\x00\x00\x00"
                          "playback_hal_x_8000hz_16bit_1ch\0"
                          "ICMT\x1f\x00\x00\x00"
                          "use=playback point=hal label=x\0\0",
                          4 + 8 + 32 + 8 + 32),
              header.substr(list.at, list.size));
}

TEST(WavHeader, OddDataIsPadded) {
    orvpcm::WavFormat format;
    format.coding = WavCoding::Unsigned8;
    format.bitsPerSample = 8;
    format.sampleRateHz = 8000;
    format.dataBytes = 5;
    const std::string header = orvpcm::wavHeader(format);
    EXPECT_EQ(std::string(1, '\0'), orvpcm::wavTrailer(format));
    // The pad byte comes from wavTrailer(), yet the RIFF size counts it: 6, while the data size
    // stays 5.
    EXPECT_EQ(header.size() - 8 + 6, le(header, 4, 4));
    EXPECT_EQ(5u, chunksOf(header, nullptr).at("data").size);
}

TEST(WavHeader, PastFourGibibytesIsRf64) {
    orvpcm::WavFormat format;
    format.channelCount = 2;
    format.sampleRateHz = 48000;
    // The ull suffix matters, since 5 << 30 overflows int.
    format.dataBytes = 5ull << 30;
    const std::string header = orvpcm::wavHeader(format);
    EXPECT_EQ("RF64", header.substr(0, 4));
    EXPECT_EQ(0xFFFFFFFFu, le(header, 4, 4));
    const auto chunks = chunksOf(header, nullptr);
    const Chunk ds64 = chunks.at("ds64");
    EXPECT_EQ(12u, ds64.at - 8) << "ds64 comes first";
    EXPECT_EQ(28u, ds64.size);
    // The ds64 body carries the real 64-bit sizes in the order RIFF, data, frame count; the 32-bit
    // fields hold 0xFFFFFFFF instead. A frame is 4 bytes here.
    EXPECT_EQ(header.size() - 8 + format.dataBytes, le64(header, ds64.at));
    EXPECT_EQ(format.dataBytes, le64(header, ds64.at + 8));
    EXPECT_EQ(format.dataBytes / 4, le64(header, ds64.at + 16));
    EXPECT_EQ(0xFFFFFFFFu, chunks.at("data").size);

    // Just enough below 4 GiB for the header to fit in the 32-bit size too, and still whole
    // frames.
    format.dataBytes = (4ull << 30) - 4096;
    EXPECT_EQ("RIFF", orvpcm::wavHeader(format).substr(0, 4));
}

// Each step first restores the field changed before, so a single bad value causes each throw. An
// 80000-byte frame exceeds the 16-bit block align field.
TEST(WavHeader, RefusesWhatTheFieldsCannotSay) {
    orvpcm::WavFormat format;
    format.sampleRateHz = 48000;
    format.channelCount = 40000;  // a 80000-byte frame
    EXPECT_THROW(orvpcm::wavHeader(format), std::invalid_argument);
    format.channelCount = 1;
    format.bitsPerSample = 12;
    EXPECT_THROW(orvpcm::wavHeader(format), std::invalid_argument);
    format.bitsPerSample = 16;
    format.dataBytes = 3;  // a partial frame
    EXPECT_THROW(orvpcm::wavHeader(format), std::invalid_argument);
}

TEST(WavHeader, DescriptorCommentNamesWhatIsKnown) {
    EXPECT_EQ("use=apcall point=thread label=down link",
              orvpcm::descriptorComment(orvpcm::parseDumpName("apcall_thread_down link_16000hz")));
    // With no recognised parts, the whole name becomes the label.
    EXPECT_EQ("label=rec_main", orvpcm::descriptorComment(orvpcm::parseDumpName("rec_main")));
}

// The tool's output read back by libsndfile, through a descriptor as it was written.
TEST(WavFile, LibsndfileReadsDescriptorAndSamples) {
    const std::string dir = orvpcm_test::freshTestDir();
    // The tool is given no format options, so rate, width and channels must come from this name.
    const std::string input = dir + "/playback_effects_eq_44100hz_24bit_3ch.pcm";
    std::string bytes;
    // 7 frames of 3 channels of 3 bytes make 63 bytes. As 37 is odd, no two of them are equal, so
    // a moved or swapped byte shows.
    for (int i = 0; i < 7 * 3 * 3; ++i) bytes.push_back(static_cast<char>(i * 37));
    orvpcm_test::writeBytes(input, bytes);
    const orvpcm_test::ToolRun run = orvpcm_test::runTool({"wav", input});
    ASSERT_EQ(0, run.exitCode) << run.err;

    const std::string output = dir + "/playback_effects_eq_44100hz_24bit_3ch.wav";
    const int fd = open(output.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_LE(0, fd);
    SF_INFO info{};
    // SF_TRUE hands the descriptor to libsndfile, and sf_close() closes it.
    SNDFILE* wav = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    ASSERT_NE(nullptr, wav) << sf_strerror(nullptr);
    EXPECT_EQ(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, info.format);
    EXPECT_EQ(7, info.frames);
    EXPECT_EQ(3, info.channels);
    EXPECT_EQ(44100, info.samplerate);
    // The strings belong to the open file, so they are compared before sf_close().
    const char* comment = sf_get_string(wav, SF_STR_COMMENT);
    const char* title = sf_get_string(wav, SF_STR_TITLE);
    EXPECT_STREQ("use=playback point=effects label=eq", comment ? comment : "");
    EXPECT_STREQ("playback_effects_eq_44100hz_24bit_3ch", title ? title : "");
    sf_close(wav);

    const std::string written = orvpcm_test::readBytes(output);
    // The samples are the 63 bytes before the final pad byte.
    EXPECT_EQ(bytes, written.substr(written.size() - bytes.size() - 1, bytes.size()));
    EXPECT_EQ('\0', written.back()) << "63 data bytes and a pad byte";
}

}  // namespace
