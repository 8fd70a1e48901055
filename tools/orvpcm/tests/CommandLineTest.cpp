// The command line a user expects: subcommands named, exit statuses by kind of failure, values
// typed as the tables print them, outputs named as they are, help that reads.

#include <unistd.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"

using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

namespace {

// Checks the command line as a contract: which exit status a mistake gets, what is printed on
// which stream, which files appear, and how the help reads. The first table builds a directory
// from its entries, runs the tool in it and compares status, stderr and stdout; a failing run must
// also leave the directory unchanged, while a successful one must have made the files it lists.
// The help tests need no files: they run a subcommand with --help and search the text, either for
// words that must be absent or, through helpLine(), for a default on the option's own line.
struct Entry {
    std::string path;
    std::string content;  // "<dir>" makes a directory, "<link>TARGET" a symbolic link
};

// One run and what is expected of it. An empty err or out needs no special case, since find("")
// succeeds at position 0 in any string. For the same reason an empty notOut must be skipped
// explicitly. Paths in created are relative to the test's directory.
struct CommandCase {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::string> args;  // run in the test's directory
    int exitCode;
    const char* err;                   // part of stderr ("" for any)
    const char* out;                   // part of stdout ("" for any)
    const char* notOut;                // never in stdout ("" for no such check)
    std::vector<std::string> created;  // made by a successful run
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// The status is compared exactly, so a row separates a mistyped command (2) from a failed input or
// output (1), which a check for non-zero could not do.
TEST_P(CommandLine, ExitsAndSaysAsExpected) {
    const CommandCase& c = GetParam();
    const std::string dir = orvpcm_test::freshTestDir();
    // Entries are made in the order listed: a directory must come before the files and links
    // inside it.
    for (const Entry& entry : c.entries) {
        const std::string path = dir + "/" + entry.path;
        if (entry.content == "<dir>") {
            orvpcm_test::makeDir(path);
        } else if (entry.content.rfind("<link>", 0) == 0) {
            // substr(6) drops the "<link>" marker and the rest is stored as the target unchanged.
            // A relative target is resolved from the link's own directory: out/rec_1 with
            // ../elsewhere leads to elsewhere beside out.
            ASSERT_EQ(0, symlink(entry.content.substr(6).c_str(), path.c_str())) << path;
        } else {
            orvpcm_test::writeBytes(path, entry.content);
        }
    }
    // Taken once the entries exist, so the setup is not mistaken for a change made by the tool.
    const auto before = orvpcm_test::snapshot(dir);
    const ToolRun run = runTool(c.args, dir);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.err)) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(c.out)) << run.out;
    // Without this guard an empty string would be found in any output and the row would fail.
    if (*c.notOut != '\0') {
        EXPECT_EQ(std::string::npos, run.out.find(c.notOut)) << run.out;
    }
    // Limited to failures because a successful wav or plot run is meant to add files.
    if (c.exitCode != 0) {
        EXPECT_EQ(before, orvpcm_test::snapshot(dir)) << "a failed run changed the directory";
    }
    // Checks that the files exist, not what they hold.
    for (const std::string& created : c.created) {
        EXPECT_TRUE(orvpcm_test::exists(dir + "/" + created)) << created;
    }
}

// Has to be defined above kCommandCases, which copies it while the program's globals are
// initialized in order.
const std::string kMono(64, '\x11');  // 32 frames of 8 kHz 16-bit mono: 0.004 s
// The name states the rate, encoding and channel count, so rows that use it need none of the three
// options. Rows with rec_main.pcm have to pass them.
const char* kMonoName = "playback_hal_8000hz_16bit_1ch.pcm";

// Many rows turn on the 32 frames of kMono. A start of 0.002 s is frame 16 and leaves 16 frames. A
// start of 0.004 s is frame 32, one past the last, so it counts as past the end. Read as 8-bit,
// the same 64 bytes are 64 frames, or 0.008 s, which shows that --format was obeyed. In the
// --keep-dirs rows one input is written with a leading "./", and the output path must come out
// without it.
const CommandCase kCommandCases[] = {
        // Exit statuses: 2 for the command line, 1 for inputs and outputs, 0 for help.
        {"UnknownSubcommandNamed",
         {},
         {"frobnicate", "x"},
         2,
         "orvpcm: frobnicate: no such subcommand; the subcommands are ls, wav, stats",
         "",
         "",
         {}},
        {"NoSubcommandGiven",
         {},
         {},
         2,
         "orvpcm: no subcommand given; the subcommands are ls",
         "",
         "",
         {}},
        {"UnknownOption", {}, {"ls", "--colour"}, 2, "--colour", "", "", {}},
        {"ValueOutOfRange",
         {{kMonoName, kMono}},
         {"plot", kMonoName, "-o", "p.png", "--width", "3"},
         2,
         "--width: Value 3 not in range 400 to 16384 (orvpcm plot --help says more)",
         "",
         "",
         {}},
        {"RequiredOptionMissing",
         {{kMonoName, kMono}},
         {"plot", kMonoName},
         2,
         "--output",
         "",
         "",
         {}},
        {"UnknownEventKind",
         {{kMonoName, kMono}},
         {"stats", "--fail-on", "pop", kMonoName},
         2,
         "not an event kind: pop",
         "",
         "",
         {}},
        {"HelpSucceeds", {}, {"wav", "--help"}, 0, "", "Usage: orvpcm wav", "", {}},
        {"TopLevelHelpSaysTheExitStatuses",
         {},
         {"--help"},
         0,
         "",
         "Exit status: 0 done; 1 an input could not be read",
         "",
         {}},
        {"VersionSucceeds", {}, {"--version"}, 0, "", "orvpcm ", "", {}},
        {"MissingInputIsAFailure",
         {},
         {"stats", "gone_8000hz_16bit_1ch.pcm"},
         1,
         "gone_8000hz_16bit_1ch.pcm: No such file or directory",
         "",
         "",
         {}},
        // --format takes the words the tables print.
        {"FormatAsTablesPrintIt",
         {{"rec_main.pcm", kMono}},
         {"wav", "rec_main.pcm", "--format", "16-bit", "--rate", "8000", "--channels", "1"},
         0,
         "",
         "(32 frames, 0.004 s)",
         "",
         {"rec_main.wav"}},
        {"FormatEightBitUnsigned",
         {{"rec_main.pcm", kMono}},
         {"wav", "rec_main.pcm", "--format", "8-bit unsigned", "--rate", "8000", "--channels", "1"},
         0,
         "",
         "(64 frames, 0.008 s)",
         "",
         {"rec_main.wav"}},
        // --start at or past the end is an error, not an empty output.
        {"WavStartPastTheEnd",
         {{kMonoName, kMono}},
         {"wav", kMonoName, "--start", "1"},
         1,
         "playback_hal_8000hz_16bit_1ch.pcm: --start 1 s is at or past the end; the time range "
         "holds no frame (the file has 32 frames, 0.004 s)",
         "",
         "",
         {}},
        {"WavStartAtTheEnd",
         {{kMonoName, kMono}},
         {"wav", kMonoName, "--start", "0.004"},
         1,
         "is at or past the end",
         "",
         "",
         {}},
        {"StatsStartPastTheEnd",
         {{kMonoName, kMono}},
         {"stats", kMonoName, "--start", "2"},
         1,
         "--start 2 s is at or past the end",
         "",
         "ch ",
         {}},
        {"WavStartInsideTaken",
         {{kMonoName, kMono}},
         {"wav", kMonoName, "--start", "0.002"},
         0,
         "",
         "(16 frames, 0.002 s)",
         "",
         {"playback_hal_8000hz_16bit_1ch.wav"}},
        // Pictures are PNG and named so.
        {"PlotJpegNameRefused",
         {{kMonoName, kMono}},
         {"plot", kMonoName, "-o", "p.jpg"},
         2,
         "p.jpg: orvpcm draws PNG pictures only; give a name ending in .png",
         "",
         "",
         {}},
        {"PlotNameWithoutSuffixRefused",
         {{kMonoName, kMono}},
         {"plot", kMonoName, "-o", "p"},
         2,
         "p: orvpcm draws PNG pictures only",
         "",
         "",
         {}},
        {"PlotPngInCapitalsTaken",
         {{kMonoName, kMono}},
         {"plot", kMonoName, "-o", "P.PNG"},
         0,
         "",
         "-> P.PNG",
         "",
         {"P.PNG"}},
        {"CompareJpegNameRefused",
         {{"playback_track_8000hz_16bit_1ch.pcm", kMono}, {kMonoName, kMono}},
         {"compare", "playback_track_8000hz_16bit_1ch.pcm", kMonoName, "--plot", "c.jpg"},
         2,
         "c.jpg: orvpcm draws PNG pictures only",
         "",
         "",
         {}},
        // ls shows a file by the name it has.
        {"LsFileListedByItsOwnName",
         {{"notes.txt", "hello"}},
         {"ls", "notes.txt"},
         0,
         "",
         "  notes.txt\n",
         "notes.txt.pcm",
         {}},
        // wav -o DIR --keep-dirs keeps the inputs' directories apart.
        {"WavKeepsDirectories",
         {{"rec_1", "<dir>"},
          {"apcall_1", "<dir>"},
          {"out", "<dir>"},
          {std::string("rec_1/") + kMonoName, kMono},
          {std::string("apcall_1/") + kMonoName, kMono}},
         {"wav", "-o", "out", "--keep-dirs", std::string("rec_1/") + kMonoName,
          std::string("./apcall_1/") + kMonoName},
         0,
         "",
         "-> out/apcall_1/playback_hal_8000hz_16bit_1ch.wav",
         "",
         {"out/rec_1/playback_hal_8000hz_16bit_1ch.wav",
          "out/apcall_1/playback_hal_8000hz_16bit_1ch.wav"}},
        {"WavSameNamesWithoutKeepDirs",
         {{"rec_1", "<dir>"},
          {"apcall_1", "<dir>"},
          {"out", "<dir>"},
          {std::string("rec_1/") + kMonoName, kMono},
          {std::string("apcall_1/") + kMonoName, kMono}},
         {"wav", "-o", "out", std::string("rec_1/") + kMonoName,
          std::string("apcall_1/") + kMonoName},
         1,
         "another input also converts to out/playback_hal_8000hz_16bit_1ch.wav (--keep-dirs keeps "
         "them apart)",
         "",
         "",
         {}},
        {"WavKeepDirsNeedsOutputDir",
         {{kMonoName, kMono}},
         {"wav", "--keep-dirs", kMonoName},
         2,
         "--keep-dirs requires --output-dir",
         "",
         "",
         {}},
        {"WavKeepDirsRefusesParent",
         {{"rec_1", "<dir>"}, {"out", "<dir>"}, {std::string("rec_1/") + kMonoName, kMono}},
         {"wav", "-o", "out", "--keep-dirs", std::string("rec_1/../rec_1/") + kMonoName},
         1,
         "\"..\" would leave the output directory",
         "",
         "",
         {}},
        {"WavKeepDirsRefusesLinkedDirectory",
         {{"rec_1", "<dir>"},
          {"elsewhere", "<dir>"},
          {"out", "<dir>"},
          {"out/rec_1", "<link>../elsewhere"},
          {std::string("rec_1/") + kMonoName, kMono}},
         {"wav", "-o", "out", "--keep-dirs", std::string("rec_1/") + kMonoName},
         1,
         "out/rec_1: not a directory",
         "",
         "",
         {}},
};

// Rows become separate tests, so one failing command does not hide the others.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(kCommandCases),
                         orv_test::CaseName());

// The option's line of @p help, from its indentation to the end of the line; empty when absent.
std::string helpLine(const std::string& help, const std::string& option) {
    // The newline and two spaces find the option where its help line begins, not where another
    // text mentions it. The space after it stops a match on a longer word, so an option that ends
    // its line without a space is not found.
    const size_t at = help.find("\n  " + option + " ");
    if (at == std::string::npos) return "";
    // at is the newline before the line, so the text starts at at + 1 and the length leaves that
    // newline out. With the newline at 1 and the next at 12, the result is the 10 characters from
    // 2 to 11. On a last line without a newline the length is huge and substr() stops at the end.
    return help.substr(at + 1, help.find('\n', at + 1) - at - 1);
}

class HelpText : public ::testing::TestWithParam<const char*> {};

// Looks for leftovers of the option parser's own notation. The search respects case, so the
// "(required)" that HelpDefault expects for plot does not clash with "REQUIRED" here.
TEST_P(HelpText, NamesValuesWithoutParserTypes) {
    const ToolRun run = runTool({GetParam(), "--help"});
    // Stops here on failure: a run that printed no help would pass all the checks for absent
    // words.
    ASSERT_EQ(0, run.exitCode);
    for (const char* noise : {"INT", "FLOAT", "TEXT", "REQUIRED", " in [", "VALUE"}) {
        EXPECT_EQ(std::string::npos, run.out.find(noise)) << noise << " in\n" << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Subcommands, HelpText,
                         ::testing::Values("ls", "wav", "stats", "compare", "plot"));

// The option field is matched as the help prints it, with any short form and the value's name, as
// in "-o,--output FILE". Renaming a value in the help therefore means changing the row too.
struct DefaultCase {
    const char* name;
    const char* subcommand;
    const char* option;  // as the help line starts
    const char* shown;   // on that line
};

class HelpDefault : public ::testing::TestWithParam<DefaultCase> {};

// Searches just the option's own line, so a default shown for another option cannot satisfy the
// row, and neither can text that has moved to a following line.
TEST_P(HelpDefault, IsShownBesideTheOption) {
    const ToolRun run = runTool({GetParam().subcommand, "--help"});
    ASSERT_EQ(0, run.exitCode);
    const std::string line = helpLine(run.out, GetParam().option);
    // Tells a missing or reworded option apart from a wrong default, and prints the whole help to
    // compare with.
    ASSERT_FALSE(line.empty()) << GetParam().option << " not in\n" << run.out;
    EXPECT_NE(std::string::npos, line.find(GetParam().shown)) << line;
}

// The shown text need not be a default: --output must be marked as required, and the StatsFailOn,
// WavOutputDir and LsFormat rows look for words of the description. The height of plot depends on
// the input, so its help gives a formula in place of a number; by that text a stereo file gets 104
// + 2 * 360 = 824.
const DefaultCase kDefaultCases[] = {
        {"CompareMatchMs", "compare", "--match-ms MS", "(default: 10)"},
        {"CompareWidth", "compare", "--width N", "(default: 1200)"},
        {"CompareAlignSeconds", "compare", "--align-seconds SECONDS", "(default: 8)"},
        {"PlotWidth", "plot", "--width N", "(default: 1200)"},
        {"PlotHeight", "plot", "--height N", "(default: 104 + 360 per channel)"},
        {"PlotStart", "plot", "--start SECONDS", "(default: 0)"},
        {"PlotOutputRequired", "plot", "-o,--output FILE", "(required)"},
        {"StatsMinLevel", "stats", "--min-level NUMBER", "(default: -40)"},
        {"StatsFailOn", "stats", "--fail-on KIND[,KIND...]", "Exit with status 3"},
        {"WavOutputDir", "wav", "-o,--output-dir DIR", "Directory for the WAV files"},
        {"LsFormat", "ls", "--format ENCODING", "16bit or 16-bit"},
};

// The same option can stand in several rows under different subcommands, as --width does for
// compare and plot, so the row names carry the subcommand to stay unique.
INSTANTIATE_TEST_SUITE_P(Table, HelpDefault, ::testing::ValuesIn(kDefaultCases),
                         orv_test::CaseName());

}  // namespace
