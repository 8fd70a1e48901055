// File names in JSON: valid UTF-8 text that gives the name's bytes back.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"
#include "base/Json.h"

namespace {

// Reads back a string jsonName() wrote: JSON's own escapes first, then its two of names.
std::string nameFromJson(const std::string& quoted) {
    std::string text;
    // Starts after the opening quote and stops before the closing one.
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            text += quoted[i];
        } else if (quoted[++i] == 'u') {
            text += static_cast<char>(std::stoi(quoted.substr(i + 1, 4), nullptr, 16));
            // i stands on the 'u'; this moves it to the last digit, and the loop steps past it.
            i += 4;
        } else {
            // Right for an escaped quote or backslash, which stand for themselves; a short escape
            // such as \n would come back as the letter.
            text += quoted[i];
        }
    }
    // The second pass must wait for the first: in JSON a byte e9 is written with two backslashes
    // before xe9, and only the first pass makes them the one looked for here.
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] == 'x') {
            name += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (text[i] == '\\') {
            // A doubled backslash is a real one in the name. Taking both at once keeps an "xe9"
            // that follows as plain text.
            name += text[++i];
        } else {
            name += text[i];
        }
    }
    return name;
}

bool isUtf8(const std::string& text) {
    return orvpcm::jsonQuoted(text).find("\\ufffd") == std::string::npos;
}

struct NameCase {
    const char* name;
    std::string fileName;
    std::string json;
};

class JsonName : public ::testing::TestWithParam<NameCase> {};

// Checks the exact text as well as the round trip, since two different names must not end up as
// the same JSON.
TEST_P(JsonName, IsUtf8AndGivesTheBytesBack) {
    const std::string json = orvpcm::jsonName(GetParam().fileName);
    EXPECT_EQ(GetParam().json, json);
    EXPECT_TRUE(isUtf8(json)) << json;
    EXPECT_EQ(GetParam().fileName, nameFromJson(json));
}

const NameCase kNameCases[] = {
        {"Plain", "playback_hal_48000hz_16bit_2ch.pcm", "\"playback_hal_48000hz_16bit_2ch.pcm\""},
        {"Utf8Unchanged", "musique_\xc3\xa9t\xc3\xa9.pcm", "\"musique_\xc3\xa9t\xc3\xa9.pcm\""},
        {"Latin1Byte", "caf\xe9.pcm", "\"caf\\\\xe9.pcm\""},
        {"TruncatedSequence", "a\xc3", "\"a\\\\xc3\""},
        {"Overlong", "\xc0\xaf", "\"\\\\xc0\\\\xaf\""},
        {"BackslashDoubled", "a\\xe9", "\"a\\\\\\\\xe9\""},
        {"ControlCharacter", "a\nb\x1b", "\"a\\u000ab\\u001b\""},
        {"Quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonName, ::testing::ValuesIn(kNameCases), orv_test::CaseName());

TEST(LsJson, NameThatIsNotUtf8StaysReversible) {
    const std::string dir = orvpcm_test::freshTestDir();
    orvpcm_test::makeDir(dir + "/rec_\xff");  // not a record directory: its name is not a number
    orvpcm_test::writeBytes(dir + "/caf\xe9_8000hz_16bit_1ch.pcm", std::string(16, '\0'));
    // Run inside the directory on ".", so the path expected below is the bare file name.
    const orvpcm_test::ToolRun run = orvpcm_test::runTool({"ls", "--json", "."}, dir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(isUtf8(run.out)) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("\\ufffd")) << run.out;
    const std::string path = "\"caf\\\\xe9_8000hz_16bit_1ch.pcm\"";
    EXPECT_NE(std::string::npos, run.out.find("{\"path\": " + path)) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\"label\": \"caf\\\\xe9\"")) << run.out;
    // Decodes the very text just found in the listing, which ties the output to the bytes on disk.
    EXPECT_EQ("caf\xe9_8000hz_16bit_1ch.pcm", nameFromJson(path));
}

}  // namespace
