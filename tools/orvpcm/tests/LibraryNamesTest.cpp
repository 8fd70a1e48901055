// Names built by the library itself, read back by the tool.

#include <OrvCoreUtils.h>

#include <algorithm>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "read/DumpName.h"

using android::OrvPcmDump;
using orvpcm::Encoding;

namespace {

TEST(LibraryNames, TablesAndCodesAreTheLibrarys) {
    ASSERT_EQ(sizeof(OrvPcmDump::kUseDescTable) / sizeof(OrvPcmDump::kUseDescTable[0]),
              static_cast<size_t>(orvpcm::kUseCount));
    ASSERT_EQ(PCM_DUMP_POINT_COUNT, orvpcm::kPointCount);
    for (int use = 0; use < orvpcm::kUseCount; ++use) {
        EXPECT_STREQ(OrvPcmDump::kUseDescTable[use], orvpcm::kUseNames[use]);
    }
    for (int point = 0; point < orvpcm::kPointCount; ++point) {
        EXPECT_STREQ(OrvPcmDump::kPointDescTable[point], orvpcm::kPointNames[point]);
    }
    EXPECT_EQ(PCM_DUMP_FORMAT_PCM_16_BIT, orvpcm::kFormatPcm16);
    EXPECT_EQ(PCM_DUMP_FORMAT_PCM_8_BIT, orvpcm::kFormatPcm8);
    EXPECT_EQ(PCM_DUMP_FORMAT_PCM_32_BIT, orvpcm::kFormatPcm32);
    EXPECT_EQ(PCM_DUMP_FORMAT_PCM_8_24_BIT, orvpcm::kFormatPcm8_24);
    EXPECT_EQ(PCM_DUMP_FORMAT_PCM_FLOAT, orvpcm::kFormatFloat);
    EXPECT_EQ(PCM_DUMP_FORMAT_PCM_24_BIT_PACKED, orvpcm::kFormatPcm24Packed);
    EXPECT_EQ(PCM_DUMP_FORMAT_DSD, orvpcm::kFormatDsd);
}

// What a format code should read back as, written out independently of the tool's own mapping.
struct CodeEncoding {
    int32_t code;
    Encoding encoding;
    int32_t otherCode;
};

const CodeEncoding kCodes[] = {
        {0, Encoding::Unknown, 0},
        {-1, Encoding::Unknown, 0},
        {1, Encoding::Pcm16, 0},
        {2, Encoding::Pcm8, 0},
        {3, Encoding::Pcm32, 0},
        {4, Encoding::Pcm24Packed, 0},
        {5, Encoding::Float, 0},
        {6, Encoding::Pcm24Packed, 0},
        {0x1A000000, Encoding::Dsd, 0},
        {7, Encoding::Other, 7},
        {0x1A000001, Encoding::Other, 0x1A000001},
};

// Free-text labels, among them ones holding underscores, slashes and words that look like the
// name's own parts; each paired with the label its file name carries.
const std::pair<const char*, const char*> kLabels[] = {
        {nullptr, nullptr},
        {"", ""},
        {"mixer", "mixer"},
        {"my_long_label", "my_long_label"},
        {"voice_8000hz_test", "voice_8000hz_test"},
        {"2ch_mix_16bit_x", "2ch_mix_16bit_x"},
        {"in/out", "in_out"},
        {"playback_hal", "playback_hal"},
        {"hz", "hz"},
};

// The fields of a descriptor in a line of text, so that a mismatch shows both sides at once.
std::string describe(const orvpcm::Descriptor& d) {
    std::ostringstream text;
    text << "use " << d.use.value_or(-1) << ", point " << d.point.value_or(-1) << ", label "
         << (d.label ? "\"" + *d.label + "\"" : std::string("none")) << ", rate " << d.sampleRateHz
         << ", encoding " << static_cast<int>(d.encoding) << ", format code " << d.formatCode
         << ", channels " << d.channelCount;
    return text.str();
}

bool sameDescriptor(const orvpcm::Descriptor& a, const orvpcm::Descriptor& b) {
    return a.use == b.use && a.point == b.point && a.label == b.label &&
           a.sampleRateHz == b.sampleRateHz && a.encoding == b.encoding &&
           a.formatCode == b.formatCode && a.channelCount == b.channelCount;
}

// Every combination of use, point, label, rate, format and channel count: the name the library
// builds reads back into the descriptor it was built from. A fault of one word can break most of
// the combinations, so the failure shows the first few and how many there were.
TEST(LibraryNames, EveryDescriptorReadsBack) {
    constexpr int kShown = 5;
    int checked = 0;
    int mismatches = 0;
    std::string shown;
    for (int use = 0; use < orvpcm::kUseCount; ++use) {
        for (int point = -1; point < orvpcm::kPointCount; ++point) {
            for (const auto& label : kLabels) {
                for (int32_t rate : {0, 8000, 48000, 2147483647}) {
                    for (const CodeEncoding& code : kCodes) {
                        for (int32_t channels : {0, 1, 2, 8}) {
                            const PcmDumpConfig config{static_cast<PcmDumpUse>(use),
                                                       static_cast<PcmDumpPoint>(point),
                                                       0,
                                                       code.code,
                                                       rate,
                                                       channels,
                                                       label.first};
                            const std::string name = OrvPcmDump::getPcmFileName(config).string();
                            orvpcm::Descriptor expected;
                            if (point >= 0) {
                                expected.use = use;
                                expected.point = point;
                            }
                            if (label.second != nullptr) expected.label = label.second;
                            expected.sampleRateHz = rate;
                            expected.encoding = code.encoding;
                            expected.formatCode = code.otherCode;
                            expected.channelCount = channels;
                            const orvpcm::Descriptor parsed = orvpcm::parseDumpName(name);
                            ++checked;
                            if (sameDescriptor(expected, parsed)) continue;
                            if (++mismatches <= kShown) {
                                shown += "\n  " + name + "\n    read:     " + describe(parsed) +
                                         "\n    expected: " + describe(expected);
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(4 * 7 * 9 * 4 * 11 * 4, checked);
    EXPECT_EQ(0, mismatches) << mismatches << " of " << checked
                             << " names read back wrong; the first " << std::min(mismatches, kShown)
                             << ":" << shown;
}

}  // namespace
