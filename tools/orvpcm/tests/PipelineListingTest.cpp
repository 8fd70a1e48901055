// ls --pipeline: the dumps of each stream, grouped and in the order the audio passes them.

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"
#include "read/PipelineListing.h"

namespace {

struct PipelineCase {
    const char* name;
    std::vector<std::string> files;  // in the test's directory; "d/" makes a directory first
    // Per stream, its dumps' paths in order.
    std::vector<std::vector<std::string>> streams;
};

class PipelineGrouping : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(PipelineGrouping, OrdersEachStreamAlongThePipeline) {
    const std::string dir = orvpcm_test::freshTestDir();
    // Directories go one level deep. A directory is made once per file in it, so DirectoriesApart
    // asks for rec_1 twice and makeDir has to accept one that is already there.
    for (const std::string& file : GetParam().files) {
        const size_t slash = file.find('/');
        if (slash != std::string::npos) orvpcm_test::makeDir(dir + "/" + file.substr(0, slash));
        // What the files hold plays no part in the grouping. 64 bytes are whole frames in the
        // formats named here, 16 frames of 16-bit stereo or 8 of float stereo.
        orvpcm_test::writeBytes(dir + "/" + file, std::string(64, '\0'));
    }
    std::vector<std::string> errors;
    const std::vector<orvpcm::ListedFile> files = orvpcm::listDumpFiles(dir, {}, errors);
    // Stops before the grouping, so that a listing that failed is not mistaken for a wrong order.
    ASSERT_TRUE(errors.empty());
    std::vector<std::vector<std::string>> streams;
    for (const orvpcm::StreamDumps& stream : orvpcm::groupByStream(files)) {
        streams.emplace_back();
        for (const orvpcm::ListedFile& dump : stream.dumps) {
            // Cuts off the test directory and the slash after it, leaving paths as the table
            // spells them, such as rec_1/record_hal_mic_16000hz_16bit_1ch.pcm.
            streams.back().push_back(dump.file.path.substr(dir.size() + 1));
        }
    }
    // One comparison covers which dumps belong together, their order within a stream and the order
    // of the streams.
    EXPECT_EQ(GetParam().streams, streams);
}

// The expected order along the pipeline is proxy, track, resampler, effects, thread, hal, which is
// not the order of the names. In LabelsAndUsesApart, music comes before alarm because
// playback_hal_music sorts before playback_track_alarm, though the music stream itself starts with
// its track dump. Formats split a stream just where a point occurs twice:
// FormatChangesAlongThePipeline has each point once and stays whole.
const PipelineCase kPipelineCases[] = {
        {"EveryPointInOrder",
         {"playback_hal_music_48000hz_16bit_2ch.pcm",
          "playback_effects_music_48000hz_16bit_2ch.pcm",
          "playback_proxy_music_48000hz_16bit_2ch.pcm",
          "playback_thread_music_48000hz_16bit_2ch.pcm",
          "playback_resampler_music_48000hz_16bit_2ch.pcm",
          "playback_track_music_48000hz_16bit_2ch.pcm"},
         {{"playback_proxy_music_48000hz_16bit_2ch.pcm",
           "playback_track_music_48000hz_16bit_2ch.pcm",
           "playback_resampler_music_48000hz_16bit_2ch.pcm",
           "playback_effects_music_48000hz_16bit_2ch.pcm",
           "playback_thread_music_48000hz_16bit_2ch.pcm",
           "playback_hal_music_48000hz_16bit_2ch.pcm"}}},
        // Streams in the order of their first file by name.
        {"LabelsAndUsesApart",
         {"playback_hal_music_48000hz_16bit_2ch.pcm", "playback_track_alarm_48000hz_16bit_2ch.pcm",
          "playback_track_music_48000hz_16bit_2ch.pcm", "record_hal_music_48000hz_16bit_2ch.pcm"},
         {{"playback_track_music_48000hz_16bit_2ch.pcm",
           "playback_hal_music_48000hz_16bit_2ch.pcm"},
          {"playback_track_alarm_48000hz_16bit_2ch.pcm"},
          {"record_hal_music_48000hz_16bit_2ch.pcm"}}},
        // A resampler and a float effect chain change the format, not the stream.
        {"FormatChangesAlongThePipeline",
         {"playback_track_music_44100hz_16bit_2ch.pcm",
          "playback_resampler_music_48000hz_16bit_2ch.pcm",
          "playback_effects_music_48000hz_float_2ch.pcm",
          "playback_hal_music_48000hz_16bit_2ch.pcm"},
         {{"playback_track_music_44100hz_16bit_2ch.pcm",
           "playback_resampler_music_48000hz_16bit_2ch.pcm",
           "playback_effects_music_48000hz_float_2ch.pcm",
           "playback_hal_music_48000hz_16bit_2ch.pcm"}}},
        // Two streams of one label at one point: told apart by their formats.
        {"RepeatedPointSplitsByFormat",
         {"playback_hal_music_44100hz_16bit_2ch.pcm", "playback_hal_music_48000hz_16bit_2ch.pcm",
          "playback_track_music_44100hz_16bit_2ch.pcm",
          "playback_track_music_48000hz_16bit_2ch.pcm"},
         {{"playback_track_music_44100hz_16bit_2ch.pcm",
           "playback_hal_music_44100hz_16bit_2ch.pcm"},
          {"playback_track_music_48000hz_16bit_2ch.pcm",
           "playback_hal_music_48000hz_16bit_2ch.pcm"}}},
        {"DirectoriesApart",
         {"rec_1/record_hal_mic_16000hz_16bit_1ch.pcm",
          "rec_1/record_proxy_mic_16000hz_16bit_1ch.pcm",
          "rec_2/record_proxy_mic_16000hz_16bit_1ch.pcm"},
         {{"rec_1/record_proxy_mic_16000hz_16bit_1ch.pcm",
           "rec_1/record_hal_mic_16000hz_16bit_1ch.pcm"},
          {"rec_2/record_proxy_mic_16000hz_16bit_1ch.pcm"}}},
        {"NamesSayingNothingStayAlone",
         {"a.pcm", "b.pcm", "debug_thread_mixer_in.pcm", "debug_hal_mixer_in.pcm"},
         {{"a.pcm"}, {"b.pcm"}, {"debug_thread_mixer_in.pcm", "debug_hal_mixer_in.pcm"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, PipelineGrouping, ::testing::ValuesIn(kPipelineCases),
                         orv_test::CaseName());

// The columns line up down the whole listing, not only within each stream.
TEST(LsPipeline, PrintsTableAndJson) {
    const std::string dir = orvpcm_test::freshTestDir();
    // 1600 bytes of 16-bit mono are 800 frames, 0.1 s at 8000 Hz. The next file has twice the
    // bytes at twice the rate, so both rows show the same duration.
    orvpcm_test::writeBytes(dir + "/playback_hal_music_8000hz_16bit_1ch.pcm",
                            std::string(1600, '\0'));
    orvpcm_test::writeBytes(dir + "/playback_track_music_16000hz_16bit_1ch.pcm",
                            std::string(3200, '\0'));
    // The label holds a real escape character, the start of a terminal sequence for bold text. Its
    // two bytes are one frame of 0.000125 s, which prints as 0.000.
    orvpcm_test::writeBytes(dir + "/playback_track_\x1b[1m_8000hz_16bit_1ch.pcm",
                            std::string(2, '\0'));

    // Run inside the directory, which is why the headings show it as a dot and the paths have no
    // prefix.
    const orvpcm_test::ToolRun table = orvpcm_test::runTool({"ls", "--pipeline"}, dir);
    ASSERT_EQ(0, table.exitCode) << table.err;
    // The second stream has only 8000 Hz, yet its rate is padded to the width of 16000 from the
    // first. The escape character must appear as the four visible characters \x1b in both heading
    // and path, so that printing the listing cannot change the terminal. The count reads dump or
    // dumps to fit the number.
    EXPECT_EQ(
            "playback \u00b7 \"music\"  (., 2 dumps)\n"
            "  1  track  16000 Hz  16-bit  1 ch  0.100 s  "
            "playback_track_music_16000hz_16bit_1ch.pcm\n"
            "  2  hal     8000 Hz  16-bit  1 ch  0.100 s  playback_hal_music_8000hz_16bit_1ch.pcm\n"
            "playback \u00b7 \"\\x1b[1m\"  (., 1 dump)\n"
            "  1  track   8000 Hz  16-bit  1 ch  0.000 s  "
            "playback_track_\\x1b[1m_8000hz_16bit_1ch.pcm\n",
            table.out);

    const orvpcm_test::ToolRun json = orvpcm_test::runTool({"ls", "--pipeline", "--json"}, dir);
    ASSERT_EQ(0, json.exitCode) << json.err;
    // A position of 0 means the output begins with this text, with nothing printed before the
    // array. The dumps follow the order in points, so the track file comes first although hal
    // sorts before it by name.
    EXPECT_EQ(0u, json.out.find("[\n{\"points\": [\"track\", \"hal\"], \"dumps\": [\n"
                                "{\"path\": \"playback_track_music_16000hz_16bit_1ch.pcm\""))
            << json.out;
    // For the stream with a single dump only its presence is checked, not its place in the output.
    EXPECT_NE(std::string::npos, json.out.find("{\"points\": [\"track\"], \"dumps\": [\n"))
            << json.out;
}

}  // namespace
