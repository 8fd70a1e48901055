// Reading base names back into descriptors, and the --format values.

#include "read/DumpName.h"

#include <gtest/gtest.h>

#include "CaseName.h"

using orvpcm::Descriptor;
using orvpcm::Encoding;

namespace {

// Expected descriptor for one base name. Absent values are written as -1 for use and point,
// Encoding::Unknown for the coding, and 0 for rate, format code and channels.
struct NameCase {
    const char* name;
    const char* baseName;
    int use;  // -1: none
    int point;
    // An empty string differs from nullptr: it stands for a label that is present but empty, as in
    // "record_proxy_", where the separator is there with nothing after it.
    const char* label;  // nullptr: none
    int32_t rate;
    Encoding encoding;
    // Nonzero only together with Encoding::Other, where it keeps the number from the name, such as
    // 7 for "format_7".
    int32_t formatCode;
    int32_t channels;
};

class DumpNameParsing : public ::testing::TestWithParam<NameCase> {};

TEST_P(DumpNameParsing, ReadsDescriptor) {
    const NameCase& expected = GetParam();
    const Descriptor parsed = orvpcm::parseDumpName(expected.baseName);
    // No case expects a real use or point of -1, so folding an empty optional into -1 loses
    // nothing.
    EXPECT_EQ(expected.use, parsed.use.value_or(-1));
    EXPECT_EQ(expected.point, parsed.point.value_or(-1));
    if (expected.label == nullptr) {
        EXPECT_FALSE(parsed.label.has_value()) << *parsed.label;
    } else {
        // Stops the test here when the label is missing, because the next check dereferences it.
        ASSERT_TRUE(parsed.label.has_value());
        EXPECT_EQ(expected.label, *parsed.label);
    }
    EXPECT_EQ(expected.rate, parsed.sampleRateHz);
    EXPECT_EQ(expected.encoding, parsed.encoding);
    EXPECT_EQ(expected.formatCode, parsed.formatCode);
    EXPECT_EQ(expected.channels, parsed.channelCount);
}

constexpr Encoding kNone = Encoding::Unknown;

// The numbers follow from the rows: uses are debug 0, playback 1, apcall 2, record 3; points are
// proxy 0, track 1, resampler 2, effects 3, thread 4, hal 5. Rate, format and channels count only
// as a run at the end of the name. In "record_proxy_voice_8000hz_test_16000hz_16bit_1ch" the last
// three words are fields, "test" ends the run, and 8000hz stays in the label. A number that is
// zero, has a leading zero or exceeds int32 is text. If use and point are not both recognised,
// what precedes the fields is all label.
const NameCase kNameCases[] = {
        // Every form the library writes.
        {"PlaybackHalFull", "playback_hal_48000hz_16bit_2ch", 1, 5, nullptr, 48000, Encoding::Pcm16,
         0, 2},
        {"DebugTrackLabel", "debug_track_mixer", 0, 1, "mixer", 0, kNone, 0, 0},
        {"EmptyLabelKeepsSeparator", "record_proxy_", 3, 0, "", 0, kNone, 0, 0},
        {"EmptyLabelBeforeRate", "playback_track__48000hz_16bit_2ch", 1, 1, "", 48000,
         Encoding::Pcm16, 0, 2},
        {"ApcallThread24Bit", "apcall_thread_dl_16000hz_24bit_1ch", 2, 4, "dl", 16000,
         Encoding::Pcm24Packed, 0, 1},
        {"NegativePointLabel", "_x", -1, -1, "x", 0, kNone, 0, 0},
        {"NegativePointNoLabel", "_44100hz_float_6ch", -1, -1, nullptr, 44100, Encoding::Float, 0,
         6},
        {"UseAndPointOnly", "playback_effects", 1, 3, nullptr, 0, kNone, 0, 0},
        {"EveryPoint", "debug_resampler_a", 0, 2, "a", 0, kNone, 0, 0},
        {"EightBit", "playback_hal_8bit", 1, 5, nullptr, 0, Encoding::Pcm8, 0, 0},
        {"ThirtyTwoBit", "playback_hal_32bit_8ch", 1, 5, nullptr, 0, Encoding::Pcm32, 0, 8},
        {"Dsd", "playback_hal_2822400hz_dsd_2ch", 1, 5, nullptr, 2822400, Encoding::Dsd, 0, 2},
        {"UnlistedFormat", "playback_hal_format_7", 1, 5, nullptr, 0, Encoding::Other, 7, 0},
        {"UnlistedLargeFormat", "playback_hal_format_436207617_1ch", 1, 5, nullptr, 0,
         Encoding::Other, 436207617, 1},
        {"LargestNumbers", "playback_proxy_2147483647hz_2147483647ch", 1, 0, nullptr, 2147483647,
         kNone, 0, 2147483647},
        {"SlashesBecameUnderscores", "debug_track_.._.._etc_x", 0, 1, ".._.._etc_x", 0, kNone, 0,
         0},
        // Labels are free text: underscores and number-looking words stay in them.
        {"LabelWithUnderscores", "playback_track_my_long_label_48000hz_16bit_2ch", 1, 1,
         "my_long_label", 48000, Encoding::Pcm16, 0, 2},
        {"LabelWithHzInside", "record_proxy_voice_8000hz_test_16000hz_16bit_1ch", 3, 0,
         "voice_8000hz_test", 16000, Encoding::Pcm16, 0, 1},
        {"LabelEndingInHzBeforeRealRate", "debug_hal_at_8000hz_48000hz", 0, 5, "at_8000hz", 48000,
         kNone, 0, 0},
        {"LabelWithFormatWords", "debug_hal_x_16bit_float_2ch", 0, 5, "x_16bit", 0, Encoding::Float,
         0, 2},
        {"KiloHertzIsText", "debug_track_48khz", 0, 1, "48khz", 0, kNone, 0, 0},
        {"BareHzIsText", "debug_track_hz", 0, 1, "hz", 0, kNone, 0, 0},
        {"ZeroRateIsText", "debug_track_x_0hz", 0, 1, "x_0hz", 0, kNone, 0, 0},
        {"LeadingZeroIsText", "debug_track_x_048000hz", 0, 1, "x_048000hz", 0, kNone, 0, 0},
        {"RateBeyondInt32IsText", "debug_track_2147483648hz", 0, 1, "2147483648hz", 0, kNone, 0, 0},
        {"ListedCodeAsFormatWordIsText", "_format_1", -1, -1, "format_1", 0, kNone, 0, 0},
        {"NegativePointLabelLikeUsePoint", "_playback_hal", -1, -1, "playback_hal", 0, kNone, 0, 0},
        {"UsePointGlued", "playback_halx_2ch", -1, -1, "playback_halx", 0, kNone, 0, 2},
        {"UnknownUse", "capture_hal_48000hz", -1, -1, "capture_hal", 48000, kNone, 0, 0},
        // Names that say too little: a record stream named by its caller.
        {"CallerNamedRecordStream", "rec_main", -1, -1, "rec_main", 0, kNone, 0, 0},
        {"CallerNamedWithChannels", "mic_2ch", -1, -1, "mic", 0, kNone, 0, 2},
        {"EmptyName", "", -1, -1, nullptr, 0, kNone, 0, 0},
};

// gtest needs the instance names to be unique within the suite, so a new row needs a name of its
// own.
INSTANTIATE_TEST_SUITE_P(Table, DumpNameParsing, ::testing::ValuesIn(kNameCases),
                         orv_test::CaseName());

TEST(DumpNameBase, StripsDirectoryAndExtensionOnly) {
    // Only the last path component is kept, and one ".pcm" is removed from it. Other extensions
    // stay, and in "a.pcm.pcm" the inner one stays too.
    EXPECT_EQ("playback_hal_2ch", orvpcm::baseNameOf("dumps/rec_1/playback_hal_2ch.pcm"));
    EXPECT_EQ("notes.txt", orvpcm::baseNameOf("/x/notes.txt"));
    EXPECT_EQ("a.pcm", orvpcm::baseNameOf("a.pcm.pcm"));
}

// One value for --format and its reading. In rows with valid set to false, encoding and formatCode
// are fillers that the test does not compare.
struct FormatCase {
    const char* name;
    const char* text;
    bool valid;
    Encoding encoding;
    int32_t formatCode;
};

class FormatOption : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatOption, ReadsNameOrCode) {
    Encoding encoding = Encoding::Unknown;
    // Starts at a code no row expects, so a successful parse that leaves the code unset fails the
    // comparison with 0 or 7.
    int32_t code = -1;
    // An assertion rather than an expectation: once the verdict is wrong, comparing the outputs
    // would say nothing.
    ASSERT_EQ(GetParam().valid, orvpcm::parseFormatOption(GetParam().text, encoding, code));
    if (GetParam().valid) {
        EXPECT_EQ(GetParam().encoding, encoding);
        EXPECT_EQ(GetParam().formatCode, code);
    }
}

// Accepts names as file names spell them ("16bit"), as tables print them ("16-bit", "format 7"),
// and numeric codes in decimal or hex. Codes 4 and 6 both read as packed 24-bit and report code 0;
// only an unlisted code such as 7 is passed through with Encoding::Other. Capitals do not matter
// for "DSD" and "Float". Zero, negative numbers, a "format " with no number and unknown widths
// such as "12bit" are refused.
const FormatCase kFormatCases[] = {
        {"SixteenBit", "16bit", true, Encoding::Pcm16, 0},
        {"EightBit", "8bit", true, Encoding::Pcm8, 0},
        {"TwentyFourBit", "24bit", true, Encoding::Pcm24Packed, 0},
        {"Float", "float", true, Encoding::Float, 0},
        {"ContainerCodeIsPacked", "4", true, Encoding::Pcm24Packed, 0},
        {"PackedCode", "6", true, Encoding::Pcm24Packed, 0},
        {"DsdHex", "0x1A000000", true, Encoding::Dsd, 0},
        {"UnlistedCode", "7", true, Encoding::Other, 7},
        {"SixteenBitAsTablesPrintIt", "16-bit", true, Encoding::Pcm16, 0},
        {"EightBitAsTablesPrintIt", "8-bit unsigned", true, Encoding::Pcm8, 0},
        {"EightBitShort", "8-bit", true, Encoding::Pcm8, 0},
        {"TwentyFourBitAsTablesPrintIt", "24-bit", true, Encoding::Pcm24Packed, 0},
        {"ThirtyTwoBitAsTablesPrintIt", "32-bit", true, Encoding::Pcm32, 0},
        {"DsdInCapitals", "DSD", true, Encoding::Dsd, 0},
        {"FloatInCapitals", "Float", true, Encoding::Float, 0},
        {"CodeAsTablesPrintIt", "format 7", true, Encoding::Other, 7},
        {"CodeAsNamesSpellIt", "format_7", true, Encoding::Other, 7},
        {"FormatWordAlone", "format ", false, Encoding::Unknown, 0},
        {"DashInTheWrongPlace", "16bit-", false, Encoding::Unknown, 0},
        {"Zero", "0", false, Encoding::Unknown, 0},
        {"Negative", "-1", false, Encoding::Unknown, 0},
        {"Word", "12bit", false, Encoding::Unknown, 0},
        {"Empty", "", false, Encoding::Unknown, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, FormatOption, ::testing::ValuesIn(kFormatCases),
                         orv_test::CaseName());

}  // namespace
