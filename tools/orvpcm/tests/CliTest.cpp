// The command line: help, conversions beside the input, and errors that change nothing.

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"

using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

namespace {

// Runs the orvpcm program through runTool() and judges it by its exit status, its printed text and
// the files it leaves. The error table lays out a case's files, takes a snapshot of the directory,
// runs the arguments there and compares a second snapshot, so a refused command must leave things
// as they were. The CliWav tests write raw samples under a name that states rate, encoding and
// channels, convert them and read the result back with libsndfile, which shares no code with the
// tool's own header writer. Files must be in place before the first snapshot, or the comparison
// would count them as changes.
struct File {
    std::string path;
    std::string content;  // "<dir>" makes a directory
};

// One row of the table. The files are made in the order listed, so a directory stands before the
// files inside it. The args start at the subcommand, without the program's name, and may be empty,
// as in NoSubcommand.
struct ErrorCase {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> args;  // run in the test's directory
    const char* message;            // part of what is printed on stderr
};

class CliError : public ::testing::TestWithParam<ErrorCase> {};

// Checks the three things a refusal owes the user: a failing status, a message that names the
// cause, and an untouched directory. The exact status is left to the table in CommandLineTest.cpp.
TEST_P(CliError, ExplainsAndChangesNothing) {
    const std::string dir = orvpcm_test::freshTestDir();
    for (const File& file : GetParam().files) {
        // The whole content must equal the marker, so a file holding just that text cannot be set
        // up here.
        if (file.content == "<dir>") {
            orvpcm_test::makeDir(dir + "/" + file.path);
        } else {
            orvpcm_test::writeBytes(dir + "/" + file.path, file.content);
        }
    }
    // Taken after the setup and before the run, so that a difference can come only from the tool.
    const auto before = orvpcm_test::snapshot(dir);
    const ToolRun run = runTool(GetParam().args, dir);
    EXPECT_NE(0, run.exitCode);
    // 127 is the usual status for a program that could not be started. It is not zero, so without
    // this line a missing binary would pass the check above.
    EXPECT_NE(127, run.exitCode) << "the tool did not start";
    // Looks for a part of stderr, so rows can leave out prefixes and trailing hints.
    EXPECT_NE(std::string::npos, run.err.find(GetParam().message)) << run.err;
    EXPECT_EQ(before, orvpcm_test::snapshot(dir));
}

// 64 bytes: 32 frames of 16-bit mono or 16 of 16-bit stereo. It must stay above kErrorCases,
// because objects at namespace scope are initialized in the order they are written and the table
// copies it.
const std::string kFrames(64, '\x11');

// Inputs are chosen so that the error named is the one met. The 24-channel file has 24 * 2 * 8 =
// 384 bytes, 8 whole frames, so it is refused for its channels and not for being empty. The 3-byte
// file is short of one 4-byte stereo frame. 64 bytes of 8 kHz mono last 32 / 8000 = 0.004 s, so a
// start of 1 s selects nothing. 16384 * 16384 is 268435456 pixels, far past 8388608, though each
// side is within its own limit.
const ErrorCase kErrorCases[] = {
        {"WavMissingFile",
         {},
         {"wav", "gone_48000hz_16bit_2ch.pcm"},
         "gone_48000hz_16bit_2ch.pcm: No such file or directory"},
        {"WavDirectoryAsFile",
         {{"d_48000hz_16bit_1ch.pcm", "<dir>"}},
         {"wav", "d_48000hz_16bit_1ch.pcm"},
         "d_48000hz_16bit_1ch.pcm: not a regular file"},
        {"WavNameSaysTooLittle",
         {{"rec_main.pcm", kFrames}},
         {"wav", "rec_main.pcm"},
         "rec_main.pcm: the name does not give the sample rate, the encoding and the channel "
         "count; give --rate, --format and --channels"},
        {"WavChannelCountMissing",
         {{"debug_track_x_48000hz_16bit.pcm", kFrames}},
         {"wav", "debug_track_x_48000hz_16bit.pcm"},
         "does not give the channel count; give --channels"},
        {"WavDsdRefused",
         {{"playback_hal_2822400hz_dsd_2ch.pcm", kFrames}},
         {"wav", "playback_hal_2822400hz_dsd_2ch.pcm"},
         "playback_hal_2822400hz_dsd_2ch.pcm: DSD holds no PCM samples"},
        {"WavUnknownFormatRefused",
         {{"playback_hal_48000hz_format_7_2ch.pcm", kFrames}},
         {"wav", "playback_hal_48000hz_format_7_2ch.pcm"},
         "format code 7 has no sample coding orvpcm knows; give --format"},
        {"WavExistingOutputRefused",
         {{"debug_hal_x_8000hz_16bit_1ch.pcm", kFrames},
          {"debug_hal_x_8000hz_16bit_1ch.wav", "keep"}},
         {"wav", "debug_hal_x_8000hz_16bit_1ch.pcm"},
         "debug_hal_x_8000hz_16bit_1ch.wav: exists; give --force to replace it"},
        {"WavOneBadInputWritesNothing",
         {{"debug_hal_x_8000hz_16bit_1ch.pcm", kFrames}, {"rec_main.pcm", kFrames}},
         {"wav", "debug_hal_x_8000hz_16bit_1ch.pcm", "rec_main.pcm"},
         "nothing written"},
        {"WavTwoInputsOneOutput",
         {{"a", "<dir>"},
          {"b", "<dir>"},
          {"out", "<dir>"},
          {"a/debug_hal_8000hz_16bit_1ch.pcm", kFrames},
          {"b/debug_hal_8000hz_16bit_1ch.pcm", kFrames}},
         {"wav", "a/debug_hal_8000hz_16bit_1ch.pcm", "b/debug_hal_8000hz_16bit_1ch.pcm", "-o",
          "out"},
         "another input also converts to out/debug_hal_8000hz_16bit_1ch.wav"},
        {"WavMissingOutputDirectory",
         {{"debug_hal_8000hz_16bit_1ch.pcm", kFrames}},
         {"wav", "debug_hal_8000hz_16bit_1ch.pcm", "-o", "nowhere"},
         "nowhere"},
        {"WavBadFormatOption",
         {{"rec_main.pcm", kFrames}},
         {"wav", "rec_main.pcm", "--format", "12bit", "--rate", "8000", "--channels", "1"},
         "not an encoding or format code: 12bit"},
        {"PlotExistingOutputRefused",
         {{"debug_hal_8000hz_16bit_1ch.pcm", kFrames}, {"p.png", "keep"}},
         {"plot", "debug_hal_8000hz_16bit_1ch.pcm", "-o", "p.png"},
         "p.png: exists; give --force to replace it"},
        {"PlotNameSaysTooLittle",
         {{"rec_main.pcm", kFrames}},
         {"plot", "rec_main.pcm", "-o", "p.png"},
         "give --rate, --format and --channels"},
        {"PlotTooSmall",
         {{"debug_hal_8000hz_16bit_2ch.pcm", kFrames}},
         {"plot", "debug_hal_8000hz_16bit_2ch.pcm", "-o", "p.png", "--height", "200"},
         "p.png: 1200x200 is too small for 2 channel(s)"},
        {"PlotNoWholeFrame",
         {{"debug_hal_8000hz_16bit_2ch.pcm", "\x01\x02\x03"}},
         {"plot", "debug_hal_8000hz_16bit_2ch.pcm", "-o", "p.png"},
         "holds no whole frame"},
        {"PlotOutputDirectoryMissing",
         {{"debug_hal_8000hz_16bit_1ch.pcm", kFrames}},
         {"plot", "debug_hal_8000hz_16bit_1ch.pcm", "-o", "no/p.png"},
         "no/p.png: no directory no"},
        {"PlotTooManyChannels",
         {{"debug_hal_8000hz_16bit_24ch.pcm", std::string(24 * 2 * 8, '\0')}},
         {"plot", "debug_hal_8000hz_16bit_24ch.pcm", "-o", "p.png"},
         "debug_hal_8000hz_16bit_24ch.pcm: 24 channels; orvpcm plot draws 1 to 16"},
        {"PlotTooLarge",
         {{"debug_hal_8000hz_16bit_1ch.pcm", kFrames}},
         {"plot", "debug_hal_8000hz_16bit_1ch.pcm", "-o", "p.png", "--width", "16384", "--height",
          "16384"},
         "p.png: 16384x16384 is too large; at most 16384 a side and 8388608 pixels"},
        {"PlotUnknownFrequencyAxis",
         {{"debug_hal_8000hz_16bit_1ch.pcm", kFrames}},
         {"plot", "debug_hal_8000hz_16bit_1ch.pcm", "-o", "p.png", "--frequency-axis", "bark"},
         "--frequency-axis: bark not in {log,linear}"},
        {"PlotRangePastTheEnd",
         {{"debug_hal_8000hz_16bit_1ch.pcm", kFrames}},
         {"plot", "debug_hal_8000hz_16bit_1ch.pcm", "-o", "p.png", "--start", "1"},
         "the time range holds no frame (the file has 32 frames, 0.004 s)"},
        {"StatsNameSaysTooLittle",
         {{"rec_main.pcm", kFrames}},
         {"stats", "rec_main.pcm"},
         "the name does not give the encoding and the channel count; give --format and --channels"},
        {"LsMissingDirectory", {}, {"ls", "nowhere"}, "nowhere: No such file or directory"},
        {"NoSubcommand", {}, {}, "subcommand"},
};

// A new row becomes a test with no other change. Google Test wants parameter names that are unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CliError, ::testing::ValuesIn(kErrorCases), orv_test::CaseName());

// A file the user may not read is named with the reason, and nothing is written. Root reads files
// whatever their mode, so as root the tool runs as a second uid (65534), from a directory of its
// own that the second uid can reach wherever the build tree lies, with a copy of the tool there.
TEST(CliErrors, UnreadableFileNamed) {
    // Stays kSameUser unless the test runs as root; the cleanup at the end relies on that to tell
    // which kind of directory was used.
    uid_t user = orvpcm_test::kSameUser;
    std::string program = orvpcm_test::toolPath();
    std::string dir;
    if (geteuid() == 0) {
        user = 65534;
        const char* tmp = getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. The six X characters are required by
        // mkdtemp(), which overwrites them in place, so dir is copied from pattern only after the
        // call.
        std::string pattern =
                std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/orvpcm-unreadable-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data())) << pattern;
        dir = pattern;
        // mkdtemp() makes the directory with mode 0700, which would keep the second uid out. The
        // run would then fail for the wrong reason.
        ASSERT_EQ(0, chmod(dir.c_str(), 0755));
        program = dir + "/orvpcm";
        // Copied before the snapshot, so the program is part of both snapshots and does not count
        // as a change.
        std::filesystem::copy_file(orvpcm_test::toolPath(), program);
        ASSERT_EQ(0, chmod(program.c_str(), 0755));
    } else {
        dir = orvpcm_test::freshTestDir();
    }
    const std::string input = dir + "/debug_hal_8000hz_16bit_1ch.pcm";
    orvpcm_test::writeBytes(input, std::string(64, '\0'));
    // Comes after the write, and mode 0 shuts out the owner too, which is what makes the test work
    // for an ordinary user.
    ASSERT_EQ(0, chmod(input.c_str(), 0));
    const auto before = orvpcm_test::snapshot(dir);
    // The input is given as a full path, and the message is expected to repeat it in that form.
    const ToolRun run = orvpcm_test::runToolAs(user, program, {"wav", input}, dir);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(input + ": Permission denied")) << run.err;
    EXPECT_EQ(before, orvpcm_test::snapshot(dir));
    // Only the directory made here under the temporary path is removed, not the one from
    // freshTestDir().
    if (user != orvpcm_test::kSameUser) std::filesystem::remove_all(dir);
}

class CliHelp : public ::testing::TestWithParam<const char*> {};

// The parameter is the subcommand's name. Its help must show a usage line with that name and
// mention the three options that supply what a file name lacks.
TEST_P(CliHelp, EverySubcommandExplainsItself) {
    const ToolRun run = runTool({GetParam(), "--help"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_NE(std::string::npos, run.out.find(std::string("Usage: orvpcm ") + GetParam()))
            << run.out;
    for (const char* option : {"--rate", "--channels", "--format"}) {
        EXPECT_NE(std::string::npos, run.out.find(option)) << option;
    }
}

INSTANTIATE_TEST_SUITE_P(Subcommands, CliHelp, ::testing::Values("ls", "wav", "stats", "plot"));

TEST(Cli, TopLevelHelpListsSubcommands) {
    const ToolRun run = runTool({"--help"});
    EXPECT_EQ(0, run.exitCode);
    for (const char* subcommand : {"ls", "wav", "stats", "plot"}) {
        // The newline and two spaces tie the match to the start of an indented line. A bare "ls"
        // would also be found inside a word such as "channels".
        EXPECT_NE(std::string::npos, run.out.find(std::string("\n  ") + subcommand)) << run.out;
    }
}

// Opens the file just long enough to have libsndfile parse its header. A failed open is recorded
// with EXPECT, because ASSERT cannot be used in a function that returns a value; the caller's own
// checks then run on what is left in info.
SF_INFO readInfo(const std::string& path) {
    // Zeroed because sf_open() in read mode expects the format field to be 0.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // With a null handle sf_strerror() reports the error of the last failed open.
    EXPECT_NE(nullptr, file) << path << ": " << sf_strerror(nullptr);
    if (file != nullptr) sf_close(file);
    return info;
}

TEST(CliWav, PartialFrameDroppedAndSaidSo) {
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string input = dir + "/playback_hal_8000hz_16bit_2ch.pcm";
    // 43 bytes at 4 bytes a frame: 10 whole frames and 3 bytes over. The remainder is reported on
    // stderr while the exit status stays 0.
    orvpcm_test::writeBytes(input, std::string(10 * 4 + 3, '\x05'));
    const ToolRun run = runTool({"wav", input});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("playback_hal_8000hz_16bit_2ch.pcm: ends with 3 bytes of a partial "
                           "frame (a frame is 4 bytes); dropped"))
            << run.err;
    const SF_INFO info = readInfo(dir + "/playback_hal_8000hz_16bit_2ch.wav");
    EXPECT_EQ(10, info.frames);
    EXPECT_EQ(2, info.channels);
    EXPECT_EQ(8000, info.samplerate);
}

TEST(CliWav, OptionsSupplyWhatTheNameLacks) {
    const std::string dir = orvpcm_test::freshTestDir();
    orvpcm_test::makeDir(dir + "/out");
    // 300 bytes at 3 bytes a sample and 2 channels are 300 / 6 = 50 frames.
    orvpcm_test::writeBytes(dir + "/rec_main.pcm", std::string(300, '\x40'));
    const ToolRun run = runTool({"wav", "rec_main.pcm", "-o", "out", "--rate", "16000", "--format",
                                 "24bit", "--channels", "2"},
                                dir);
    ASSERT_EQ(0, run.exitCode) << run.err;
    const SF_INFO info = readInfo(dir + "/out/rec_main.wav");
    EXPECT_EQ(50, info.frames);
    EXPECT_EQ(16000, info.samplerate);
    // More than 16 bits: WAVE_FORMAT_EXTENSIBLE, as sox writes it.
    EXPECT_EQ(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, info.format);
    // With -o the WAV goes to the named directory instead of beside the input, not to both.
    EXPECT_FALSE(orvpcm_test::exists(dir + "/rec_main.wav"));
}

TEST(CliWav, OptionReplacesWhatTheNameSays) {
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string input = dir + "/playback_hal_48000hz_16bit_2ch.pcm";
    // 400 bytes are 200 mono frames of 16 bits. Had the name's two channels won over the option,
    // the count would be 100. The output keeps the input's name, with its 48000hz, whatever the
    // options say.
    orvpcm_test::writeBytes(input, std::string(400, '\x01'));
    ASSERT_EQ(0, runTool({"wav", input, "--rate", "44100", "--channels", "1"}).exitCode);
    const SF_INFO info = readInfo(dir + "/playback_hal_48000hz_16bit_2ch.wav");
    EXPECT_EQ(44100, info.samplerate);
    EXPECT_EQ(1, info.channels);
    EXPECT_EQ(200, info.frames);
}

TEST(CliWav, ForceReplacesExistingWav) {
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string input = dir + "/debug_hal_8000hz_8bit_1ch.pcm";
    // 0x80 is the midpoint of unsigned 8-bit samples, so this is 80 frames of silence.
    orvpcm_test::writeBytes(input, std::string(80, '\x80'));
    orvpcm_test::writeBytes(dir + "/debug_hal_8000hz_8bit_1ch.wav", "old");
    const ToolRun run = runTool({"wav", "--force", input});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const SF_INFO info = readInfo(dir + "/debug_hal_8000hz_8bit_1ch.wav");
    EXPECT_EQ(80, info.frames);
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, info.format);
    // The two entries are the input and the WAV that replaced the old one.
    EXPECT_EQ(2u, orvpcm_test::snapshot(dir).size()) << "no temporary file left behind";
}

TEST(CliWav, StartAndDurationSelectFrames) {
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string input = dir + "/debug_hal_ramp_8000hz_16bit_1ch.pcm";
    std::vector<int16_t> ramp(8000);
    // Each sample holds its own frame number, so a cut that is off by one frame shows up in the
    // data. The largest, 7999, fits 16 bits.
    for (size_t n = 0; n < ramp.size(); ++n) ramp[n] = static_cast<int16_t>(n);
    orvpcm_test::writeBytes(input, orvpcm_test::pcm16Bytes(ramp));
    const ToolRun run = runTool({"wav", input, "--start", "0.25", "--duration", "0.125"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("(1000 frames, 0.125 s)")) << run.out;
    const std::string wav = orvpcm_test::readBytes(dir + "/debug_hal_ramp_8000hz_16bit_1ch.wav");
    // 0.25 s * 8000 is frame 2000, and 0.125 s * 8000 is 1000 frames, so the range ends before
    // frame 3000.
    const std::vector<int16_t> expected(ramp.begin() + 2000, ramp.begin() + 3000);
    // Guards the subtraction on the next line, which would wrap round for a file shorter than 2000
    // bytes.
    ASSERT_GT(wav.size(), 2000u);
    // Compares from the end of the file, so the length of the header does not matter. 1000 frames
    // of 2 bytes are an even count, and no pad byte follows them.
    EXPECT_EQ(orvpcm_test::pcm16Bytes(expected), wav.substr(wav.size() - 2000));
    EXPECT_EQ(1000, readInfo(dir + "/debug_hal_ramp_8000hz_16bit_1ch.wav").frames);
}

}  // namespace
