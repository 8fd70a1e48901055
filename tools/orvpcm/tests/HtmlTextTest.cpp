// Text and bytes as the report's page carries them: escaped names and log lines, base64, URLs.

#include <string>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "write/HtmlText.h"

namespace {

// One input with both of its renderings, which differ only where a tab or a backslash is involved.
struct TextCase {
    const char* name;
    std::string input;
    std::string html;     // htmlName()
    std::string logLine;  // logLineText()
};

class HtmlTextEscaping : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlTextEscaping, NamesAndLogLinesCarryNoMarkup) {
    EXPECT_EQ(GetParam().html, orvpcm::htmlName(GetParam().input));
    EXPECT_EQ(GetParam().logLine, orvpcm::logLineText(GetParam().input));
}

const TextCase kTextCases[] = {
        {"Plain", "playback_hal_48000hz_16bit_2ch.pcm", "playback_hal_48000hz_16bit_2ch.pcm",
         "playback_hal_48000hz_16bit_2ch.pcm"},
        {"Markup", "<img src=x onerror=\"a('1')\">&",
         "&lt;img src=x onerror=&quot;a(&#39;1&#39;)&quot;&gt;&amp;",
         "&lt;img src=x onerror=&quot;a(&#39;1&#39;)&quot;&gt;&amp;"},
        // A log keeps its tabs and backslashes as written; a name shows them as the terminal
        // listing does.
        {"TabAndBackslash", "a\tb\\c", "a\\tb\\\\c", "a\tb\\c"},
        {"Controls", std::string("bell\x07 esc\x1b[31m nul") + '\0' + "end",
         "bell\\x07 esc\\x1b[31m nul\\x00end", "bell\\x07 esc\\x1b[31m nul\\x00end"},
        {"BidiOverride", "abc\u202Efdp.exe", "abc\\u202efdp.exe", "abc\\u202efdp.exe"},
        {"InvalidUtf8", "caf\xe9 \xff", "caf\\xe9 \\xff", "caf\\xe9 \\xff"},
        {"Utf8Kept", "Gr\u00fc\u00dfe \u266a", "Gr\u00fc\u00dfe \u266a", "Gr\u00fc\u00dfe \u266a"},
};

INSTANTIATE_TEST_SUITE_P(Table, HtmlTextEscaping, ::testing::ValuesIn(kTextCases),
                         orv_test::CaseName());

// The vectors cover all three endings of a group: a remainder of one byte gives "==", of two bytes
// "=", and of none no padding.
TEST(HtmlTextBase64, MatchesTheStandardsVectors) {
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> vectors[] = {
            {"", ""},
            {"f", "Zg=="},
            {"fo", "Zm8="},
            {"foo", "Zm9v"},
            {"foob", "Zm9vYg=="},
            {"fooba", "Zm9vYmE="},
            {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, encoded] : vectors) EXPECT_EQ(encoded, orvpcm::base64(bytes)) << bytes;
    // The length is given because the bytes start with a NUL, at which a plain C string would end.
    // 00 ff 10 makes the 6-bit values 0, 15, 60 and 16, "AP8Q"; the last ff makes 63 and 48, "/w",
    // and two pads.
    EXPECT_EQ("AP8Q/w==", orvpcm::base64(std::string("\x00\xff\x10\xff", 4)));
}

TEST(HtmlTextBase64, PiecesOfAnySizeGiveTheWholesEncoding) {
    std::string bytes;
    // 37 is odd, so any 256 steps in a row give each byte value once, and 1000 bytes cover them
    // all.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xff);
    const std::string whole = orvpcm::base64(bytes);
    // Apart from 3 and 999, no size is a multiple of 3, so groups are split between calls and the
    // encoder must carry the odd bytes over.
    for (size_t piece : {1, 2, 3, 4, 5, 7, 64, 999}) {
        orvpcm::Base64Encoder encoder;
        std::string out;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            encoder.feed(bytes.data() + at, std::min(piece, bytes.size() - at), out);
        }
        // Needed once after the last piece: 1000 bytes are 333 groups and one byte over, which
        // becomes two characters and "==".
        encoder.finish(out);
        EXPECT_EQ(whole, out) << "pieces of " << piece;
    }
}

TEST(HtmlTextUrl, EveryByteButUnreservedOnesIsPercentEncoded) {
    EXPECT_EQ("report.01-playback_hal_a.wav",
              orvpcm::urlPathEscaped("report.01-playback_hal_a.wav"));
    EXPECT_EQ("a%20b%23c%3F%25%22%3C%3E%26%27%3A%C3%BC%FF",
              orvpcm::urlPathEscaped("a b#c?%\"<>&':\u00fc\xff"));
}

}  // namespace
