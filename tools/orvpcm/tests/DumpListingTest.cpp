// Listing dump directories: which files, in which order, with which start times.

#include "read/DumpListing.h"

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"

using orvpcm_test::runTool;

namespace {

// Splits at newlines. A newline at the very end adds no empty last element, so "[\n]\n" gives two
// lines, while an empty line in the middle is kept. Empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then moves past the end
        // and stops the loop.
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Builds the same small tree in a fresh directory for each test. Entries that must be listed sit
// beside ones that must not, so a test sees both wrong additions and omissions.
class DumpListing : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = orvpcm_test::freshTestDir();
        using orvpcm_test::makeDir;
        using orvpcm_test::writeBytes;
        // 16-bit stereo takes 4 bytes a frame, so 192000 bytes are 48000 frames, exactly 1 second
        // at 48000 Hz.
        writeBytes(mDir + "/playback_hal_48000hz_16bit_2ch.pcm", std::string(192000, '\0'));
        writeBytes(mDir + "/notes.txt", "not a dump");
        makeDir(mDir + "/rec_1");
        // The start time of rec_1 comes from this file's name, since the file is empty. The marker
        // itself gets no entry in the listing.
        writeBytes(mDir + "/rec_1/timestamp_2024-05-02-10-11-12.log", "");
        writeBytes(mDir + "/rec_1/rec_main.pcm", std::string(1000, '\0'));
        // Created before rec_2 but expected after it: numbered directories sort by number, where
        // plain text order would put rec_10 first.
        makeDir(mDir + "/rec_10");
        writeBytes(mDir + "/rec_10/mic_2ch.pcm", std::string(8, '\0'));
        makeDir(mDir + "/rec_2");
        // An empty dump is still listed, with size 0. Its frame count is null rather than 0
        // because the name gives no encoding or channel count.
        writeBytes(mDir + "/rec_2/mic.pcm", "");
        makeDir(mDir + "/apcall_2");
        writeBytes(mDir + "/apcall_2/timestamp_2024-05-02-11-00-01.log", "");
        // One byte more than 8000 two-byte frames, so the listing must show 8000 frames, 0.5
        // seconds at 16000 Hz, and 1 partial byte.
        writeBytes(mDir + "/apcall_2/playback_track_dl_16000hz_16bit_1ch.pcm",
                   std::string(16001, '\0'));
        // The .pcm files in other and in rec_01 must not appear. The first directory has no known
        // prefix and the second has a number with a leading zero.
        makeDir(mDir + "/other");
        writeBytes(mDir + "/other/ignored_16bit.pcm", "");
        makeDir(mDir + "/rec_01");
        writeBytes(mDir + "/rec_01/ignored.pcm", "");
    }

    std::string mDir;
};

TEST_F(DumpListing, JsonHasOneObjectPerFileInLayoutOrder) {
    const orvpcm_test::ToolRun run = runTool({"ls", "--json"}, mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::vector<std::string> expected = {
            "[",
            "{\"path\": \"playback_hal_48000hz_16bit_2ch.pcm\", \"directory\": \".\", \"start\": "
            "null, \"use\": \"playback\", \"point\": \"hal\", \"label\": null, \"rate\": 48000, "
            "\"encoding\": \"16bit\", \"channels\": 2, \"size\": 192000, \"frames\": 48000, "
            "\"duration\": 1.000000, \"partial_frame_bytes\": 0},",
            "{\"path\": \"rec_1/rec_main.pcm\", \"directory\": \"rec_1\", \"start\": "
            "\"2024-05-02T10:11:12\", \"use\": null, \"point\": null, \"label\": \"rec_main\", "
            "\"rate\": null, \"encoding\": null, \"channels\": null, \"size\": 1000, \"frames\": "
            "null, \"duration\": null, \"partial_frame_bytes\": 0},",
            "{\"path\": \"rec_2/mic.pcm\", \"directory\": \"rec_2\", \"start\": null, \"use\": "
            "null, \"point\": null, \"label\": \"mic\", \"rate\": null, \"encoding\": null, "
            "\"channels\": null, \"size\": 0, \"frames\": null, \"duration\": null, "
            "\"partial_frame_bytes\": 0},",
            "{\"path\": \"rec_10/mic_2ch.pcm\", \"directory\": \"rec_10\", \"start\": null, "
            "\"use\": null, \"point\": null, \"label\": \"mic\", \"rate\": null, \"encoding\": "
            "null, \"channels\": 2, \"size\": 8, \"frames\": null, \"duration\": null, "
            "\"partial_frame_bytes\": 0},",
            "{\"path\": \"apcall_2/playback_track_dl_16000hz_16bit_1ch.pcm\", \"directory\": "
            "\"apcall_2\", \"start\": \"2024-05-02T11:00:01\", \"use\": \"playback\", \"point\": "
            "\"track\", \"label\": \"dl\", \"rate\": 16000, \"encoding\": \"16bit\", \"channels\": "
            "1, \"size\": 16001, \"frames\": 8000, \"duration\": 0.500000, "
            "\"partial_frame_bytes\": 1}",
            "]",
    };
    // Comparing the whole output also catches extra entries, a wrong order and a comma after the
    // last object.
    EXPECT_EQ(expected, lines(run.out));
}

TEST_F(DumpListing, TableShowsUnknownsAsDashes) {
    const orvpcm_test::ToolRun run = runTool({"ls", mDir + "/rec_1"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::vector<std::string> rows = lines(run.out);
    // One header row and one file row: the marker in rec_1 must not become a row of its own.
    ASSERT_EQ(2u, rows.size()) << run.out;
    EXPECT_EQ(0u, rows[0].find("DIR")) << rows[0];
    // A record directory listed by itself still has its marker's start time.
    EXPECT_NE(std::string::npos, rows[1].find("2024-05-02 10:11:12")) << rows[1];
    EXPECT_NE(std::string::npos, rows[1].find("rec_main")) << rows[1];
    // The spaces on both sides matter, because the dashes inside the date would satisfy a search
    // for a bare dash.
    EXPECT_NE(std::string::npos, rows[1].find("  -  ")) << rows[1];
}

TEST_F(DumpListing, OverridesFillUnknownFields) {
    const orvpcm_test::ToolRun run = runTool(
            {"ls", "--json", "--rate", "8000", "--format", "16bit", "--channels", "1", "rec_1"},
            mDir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    // With 2 bytes a frame, 1000 bytes make 500 frames, and 500 / 8000 is 0.0625 seconds. Without
    // the three options these fields are null, as in the JSON test above.
    EXPECT_NE(std::string::npos, run.out.find("\"rate\": 8000, \"encoding\": \"16bit\", "
                                              "\"channels\": 1, \"size\": 1000, \"frames\": 500, "
                                              "\"duration\": 0.062500"))
            << run.out;
}

TEST_F(DumpListing, MissingDirectoryReportedOthersListed) {
    const orvpcm_test::ToolRun run = runTool({"ls", "nowhere", "rec_1"}, mDir);
    // One bad argument makes the exit code 1 but does not stop the run: rec_1 comes after it and
    // must still be listed.
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("nowhere: No such file or directory")) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("rec_main.pcm")) << run.out;
}

struct MarkerCase {
    const char* name;
    const char* fileName;
    const char* startTime;  // nullptr: not a marker
};

class MarkerName : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerName, GivesStartTime) {
    const std::optional<std::string> start = orvpcm::markerStartTime(GetParam().fileName);
    if (GetParam().startTime == nullptr) {
        // The streamed *start is evaluated only when the check fails, which is when a value
        // exists.
        EXPECT_FALSE(start.has_value()) << *start;
    } else {
        // A missing start time becomes "none", so it shows as an ordinary mismatch instead of
        // dereferencing an empty optional.
        EXPECT_EQ(GetParam().startTime, start.value_or("none"));
    }
}

// The wrong names each break one part of the pattern: the extension, a one-digit month, a letter
// among the digits, or the whole form. The accepted time has a space and colons where the name has
// dashes.
const MarkerCase kMarkerCases[] = {
        {"Marker", "timestamp_2019-03-07-14-05-09.log", "2019-03-07 14:05:09"},
        {"WrongExtension", "timestamp_2019-03-07-14-05-09.logs", nullptr},
        {"ShortField", "timestamp_2019-3-07-14-05-09.log", nullptr},
        {"LettersInDate", "timestamp_2019-03-0x-14-05-09.log", nullptr},
        {"AudioLog", "audio_log_20190307140509.logs", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, MarkerName, ::testing::ValuesIn(kMarkerCases),
                         orv_test::CaseName());

}  // namespace
