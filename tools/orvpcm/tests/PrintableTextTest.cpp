// Names printed escaped: what a terminal would act on is spelled out, the rest passes.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"
#include "base/PrintableText.h"

namespace {

// Two levels of check that names are escaped before they reach a terminal: a table run straight
// through orvpcm::printable, then the tool itself run on a dump whose name holds an escape byte
// and an invalid byte. The table pairs raw bytes with the text expected back, so ordinary text and
// valid UTF-8 must return unchanged. The run of the tool then looks for the same spelling in what
// wav and plot print, which catches a message that bypasses the function.
struct EscapeCase {
    const char* name;
    std::string input;
    std::string expected;
};

class PrintableText : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(PrintableText, Escapes) {
    EXPECT_EQ(GetParam().expected, orvpcm::printable(GetParam().input));
}

// Some literals are split because a hex escape takes every hex digit after it: "\xfeb" would be
// one character, not a byte and a letter.
const EscapeCase kEscapeCases[] = {
        {"PlainName", "playback_hal_48000hz_16bit_2ch.pcm", "playback_hal_48000hz_16bit_2ch.pcm"},
        {"SpacesAndPunctuation", "my tone (2) #1.pcm", "my tone (2) #1.pcm"},
        {"Utf8Passes", "m\xc3\xbasica_\xe9\x9f\xb3.pcm", "m\xc3\xbasica_\xe9\x9f\xb3.pcm"},
        {"Backslash", "a\\b", "a\\\\b"},
        {"TerminalEscape", "x\x1b]0;pwned\x07y", "x\\x1b]0;pwned\\x07y"},
        {"NewlineTabReturn", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"Delete", "a\x7f", "a\\x7f"},
        {"InvalidUtf8Bytes",
         "a\xff\xfe"
         "b",
         "a\\xff\\xfeb"},
        {"TruncatedSequence", "a\xe2\x82", "a\\xe2\\x82"},
        {"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
        {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"C1Control",
         "a\xc2\x9b"
         "31m",
         "a\\u009b31m"},
        {"BidiOverride", "abc\xe2\x80\xaegnp.pcm", "abc\\u202egnp.pcm"},
        {"BidiIsolate", "\xe2\x81\xa6x", "\\u2066x"},
        {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, PrintableText, ::testing::ValuesIn(kEscapeCases),
                         orv_test::CaseName());

// Every place the tool prints a name, on stdout and on stderr, prints it escaped.
TEST(PrintedNames, EscapedOnStdoutAndStderr) {
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string name = "playback_hal_\x1b[2J\xff_8000hz_16bit_1ch";
    const std::string shown = "playback_hal_\\x1b[2J\\xff_8000hz_16bit_1ch";
    // 801 bytes at 2 bytes a frame are 400 whole frames and 1 byte over: hence 400 / 8000 = 0.050
    // s below, and the warning.
    orvpcm_test::writeBytes(dir + "/" + name + ".pcm", std::string(801, '\x01'));

    const orvpcm_test::ToolRun wav = orvpcm_test::runTool({"wav", name + ".pcm"}, dir);
    ASSERT_EQ(0, wav.exitCode) << wav.err;
    EXPECT_EQ(shown + ".pcm -> " + shown + ".wav (400 frames, 0.050 s)\n", wav.out);
    EXPECT_NE(std::string::npos, wav.err.find("warning: " + shown + ".pcm: ends with 1 byte"))
            << wav.err;

    // The first run left its WAV file, so the same command now fails and puts the output's name on
    // stderr.
    const orvpcm_test::ToolRun again = orvpcm_test::runTool({"wav", name + ".pcm"}, dir);
    EXPECT_EQ(1, again.exitCode);
    EXPECT_NE(std::string::npos, again.err.find(shown + ".wav: exists")) << again.err;

    const orvpcm_test::ToolRun plot =
            orvpcm_test::runTool({"plot", name + ".pcm", "-o", name + ".png"}, dir);
    ASSERT_EQ(0, plot.exitCode) << plot.err;
    EXPECT_EQ(shown + ".pcm -> " + shown + ".png\n", plot.out);

    for (const orvpcm_test::ToolRun& run : {wav, again, plot}) {
        for (const std::string& text : {run.out, run.err}) {
            EXPECT_EQ(std::string::npos, text.find('\x1b')) << text;
            EXPECT_EQ(std::string::npos, text.find('\xff')) << text;
        }
    }
}

}  // namespace
