// Outputs written where anyone may plant a link: the link is never followed, whatever its name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "SecondUser.h"
#include "ToolTestSupport.h"
#include "read/DumpFile.h"
#include "write/OutputFile.h"

namespace {

using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

// Reduces a snapshot to its names, so that a test can compare a directory's whole content with a
// set; a temporary left behind then shows up as one name too many.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : orvpcm_test::snapshot(dir)) names.insert(entry.first);
    return names;
}

// Uses lstat(), which looks at the link itself where stat() would describe its target. A path that
// does not exist gives false.
bool isSymlink(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

struct HostileCase {
    const char* name;
    const char* subcommand;  // "wav", "plot" or "report"
    bool force;
};

// A dump in a shared directory, a precious file elsewhere, and links to it planted at the output's
// name or at names a temporary could have.
class HostileOutput : public ::testing::TestWithParam<HostileCase> {
  protected:
    // Builds the same layout for each case: the links and the output share one directory, while
    // the file they lead to lies in another, so a followed link shows up as a change to mTarget.
    void SetUp() override {
        mDir = orvpcm_test::freshTestDir();
        orvpcm_test::makeDir(mDir + "/shared");
        orvpcm_test::makeDir(mDir + "/private");
        mTarget = mDir + "/private/secret";
        orvpcm_test::writeBytes(mTarget, "precious");
        // A mode of its own, so that a chmod through the link can be noticed as well as a write.
        chmod(mTarget.c_str(), 0600);
        mInput = mDir + "/shared/playback_hal_x_8000hz_16bit_1ch.pcm";
        orvpcm_test::writeBytes(mInput,
                                orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.5, 440, 8000, 4000)));
        const bool wav = std::string(GetParam().subcommand) == "wav";
        const bool report = std::string(GetParam().subcommand) == "report";
        // Has to match the name the tool will use: for wav that is the input's name with .wav for
        // .pcm, for the others whatever runSubcommand() passes with -o.
        mOutput = mDir + "/shared/" +
                  (wav      ? "playback_hal_x_8000hz_16bit_1ch.wav"
                   : report ? "x.html"
                            : "x.png");
    }

    // wav gets no -o and so writes beside its input, in the shared directory where the links are;
    // plot and report are sent there by name.
    ToolRun runSubcommand() {
        std::vector<std::string> args{GetParam().subcommand, mInput};
        if (std::string(GetParam().subcommand) != "wav") args.insert(args.end(), {"-o", mOutput});
        if (GetParam().force) args.push_back("--force");
        return runTool(args);
    }

    // symlink() fails if the name is taken, so names must be planted once each. The assertion ends
    // only this helper: the test itself runs on, marked as failed.
    void plant(const std::string& name) {
        ASSERT_EQ(0, symlink(mTarget.c_str(), (mDir + "/shared/" + name).c_str())) << name;
    }

    // Checks content and mode separately, since a followed link could change either without the
    // other.
    void expectTargetUntouched() {
        EXPECT_EQ("precious", orvpcm_test::readBytes(mTarget));
        struct stat status;
        ASSERT_EQ(0, stat(mTarget.c_str(), &status));
        EXPECT_EQ(0600u, status.st_mode & 0777);
    }

    std::string mDir, mTarget, mInput, mOutput;
};

TEST_P(HostileOutput, LinkAtOutputNameNotFollowed) {
    const std::string name = mOutput.substr(mOutput.rfind('/') + 1);
    plant(name);
    const ToolRun run = runSubcommand();
    expectTargetUntouched();
    if (GetParam().force) {
        // --force replaces the link itself with the output.
        ASSERT_EQ(0, run.exitCode) << run.err;
        EXPECT_FALSE(isSymlink(mOutput));
        // Reading goes through links, so a link still in place would give "precious" here.
        EXPECT_NE("precious", orvpcm_test::readBytes(mOutput));
    } else {
        EXPECT_EQ(1, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find(name + ": exists; give --force")) << run.err;
        // A refused run must leave the planted link as it was, neither removed nor replaced.
        EXPECT_TRUE(isSymlink(mOutput));
    }
    // The same two names are expected either way: with --force the second is the new output,
    // without it the link. Any third name would be a leftover temporary.
    EXPECT_EQ((std::set<std::string>{"playback_hal_x_8000hz_16bit_1ch.pcm", name}),
              namesIn(mDir + "/shared"));
}

TEST_P(HostileOutput, LinksAtGuessableTemporaryNamesNotFollowed) {
    const std::string name = mOutput.substr(mOutput.rfind('/') + 1);
    // The names a temporary could take from the output's name and a process id near ours.
    std::set<std::string> planted;
    for (const char* suffix : {".tmp", "~", ".part", ".new"}) planted.insert(name + suffix);
    planted.insert("." + name + ".tmp");
    // Covers this process's id and the 255 after it, where a child started soon is likely to fall:
    // with id 1000, the names for 1000 to 1255.
    for (pid_t pid = getpid(); pid < getpid() + 256; ++pid) {
        planted.insert(name + ".orvpcm-" + std::to_string(pid) + ".tmp");
    }
    for (const std::string& link : planted) plant(link);

    const ToolRun run = runSubcommand();
    // The output's own name is free here, so the run must succeed even without --force, in spite
    // of the links around it.
    ASSERT_EQ(0, run.exitCode) << run.err;
    expectTargetUntouched();
    EXPECT_FALSE(isSymlink(mOutput));
    // Each planted link must still be there: 4 suffixes, 1 dotted name and 256 process ids make
    // 261, and the input and the output bring the set to 263 names.
    std::set<std::string> expected = planted;
    expected.insert({"playback_hal_x_8000hz_16bit_1ch.pcm", name});
    EXPECT_EQ(expected, namesIn(mDir + "/shared")) << "no temporary left behind";
}

const HostileCase kHostileCases[] = {
        {"Wav", "wav", false},        {"WavForced", "wav", true},  {"Plot", "plot", false},
        {"PlotForced", "plot", true}, {"Report", "report", false}, {"ReportForced", "report", true},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileOutput, ::testing::ValuesIn(kHostileCases),
                         orv_test::CaseName());

// wav -o SHARED --keep-dirs, where anyone may write: another user keeps planting a link to a
// private directory where the kept directory goes, and moving aside whatever is there, while wav
// runs again and again. The kept directory is made and entered through descriptors, never
// through the link, so nothing ever lands in the private directory.
TEST(HostileKeptDirectory, LinkSwappedInNeverFollowed) {
    if (!orv_test::canActAsSecondUser()) GTEST_SKIP() << "needs root to act as a second user";
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string shared = dir + "/shared";
    const std::string privateDir = dir + "/private";
    orvpcm_test::makeDir(shared);
    orvpcm_test::makeDir(privateDir);
    orvpcm_test::makeDir(dir + "/in/rec_1");
    // Without the sticky bit, write permission on the directory is enough to rename or unlink what
    // others made in it; the attacker needs that to move the kept directory aside.
    ASSERT_EQ(0, chmod(shared.c_str(), 0777));
    // The attacker cannot write here, so a file found in it at the end can only have come from the
    // tool, running as root.
    ASSERT_EQ(0, chmod(privateDir.c_str(), 0700));
    // Relative to the directory the tool is run in, so --keep-dirs makes rec_1 under the shared
    // directory: exactly the name the attacker fights over.
    const std::string input = "rec_1/playback_hal_x_8000hz_16bit_1ch.pcm";
    orvpcm_test::writeBytes(dir + "/in/" + input,
                            orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.5, 440, 8000, 800)));

    const std::string kept = shared + "/rec_1";
    const std::string aside = shared + "/aside";
    orv_test::SecondUser attacker;
    // The first three calls may fail, depending on what has the name at that moment, so their
    // results are ignored. Only the last one counts: it succeeds just when the name was free and
    // the link now holds it.
    attacker.start([&] {
        symlink(privateDir.c_str(), kept.c_str());
        rename(kept.c_str(), aside.c_str());
        unlink(aside.c_str());
        return symlink(privateDir.c_str(), kept.c_str()) == 0;
    });
    int written = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        const ToolRun run =
                runTool({"wav", "--force", "-o", shared, "--keep-dirs", input}, dir + "/in");
        // Both outcomes are legitimate, as the race decides whether a run finds the link in its
        // way. Any other status, such as that of a crash, fails the test.
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << ": " << run.err;
        // Only recorded, not asserted, because the number depends on timing.
        written += run.exitCode == 0 ? 1 : 0;
    }
    attacker.stop();
    // Without this the test could pass with no link ever planted, and so prove nothing.
    EXPECT_GT(attacker.succeeded(), 0) << "the attacker never put a link in the directory's place";
    EXPECT_TRUE(namesIn(privateDir).empty()) << "a WAV file landed through the link";
    RecordProperty("written", written);
}

// The fallback for file systems without unnamed files: a fresh, unguessable name each time.
TEST(OutputFileNamed, TemporaryNamesAreFreshAndCleanedUp) {
    const std::string dir = orvpcm_test::freshTestDir();
    std::set<std::string> names;
    for (int i = 0; i < 8; ++i) {
        // Lives for one pass of the loop and is never committed, so its destructor has to remove
        // the temporary before the next one is made.
        orvpcm::OutputFile output(dir + "/out.wav", false, orvpcm::OutputFile::Temporary::Named);
        ASSERT_EQ(0u, output.temporaryName().find(".orvpcm-")) << output.temporaryName();
        // Compares lengths only, the digits being a placeholder: 8 characters of prefix, 16 that
        // vary and 4 of suffix make 28.
        EXPECT_EQ(std::string(".orvpcm-0123456789abcdef.tmp").size(),
                  output.temporaryName().size());
        EXPECT_TRUE(orvpcm_test::exists(dir + "/" + output.temporaryName()));
        names.insert(output.temporaryName());
    }
    // A set drops duplicates, so 8 entries mean that no name came twice.
    EXPECT_EQ(8u, names.size());
    EXPECT_TRUE(namesIn(dir).empty()) << "an uncommitted output leaves nothing";
}

// One way of committing an output, and whether it may take the name. In the table, published is
// false just where a file exists and force is not given.
struct CommitCase {
    const char* name;
    orvpcm::OutputFile::Temporary temporary;
    bool force;
    bool existing;
    bool published;
};

class OutputFileCommit : public ::testing::TestWithParam<CommitCase> {};

TEST_P(OutputFileCommit, PublishesOnlyAsAllowed) {
    const CommitCase& test = GetParam();
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string path = dir + "/out.png";
    if (test.existing) orvpcm_test::writeBytes(path, "old");
    {
        // The inner scope destroys the output before the directory is examined, so the checks
        // below also cover the clean-up after a refused commit.
        orvpcm::OutputFile output(path, test.force, test.temporary);
        output.write("new", 3);
        if (test.published) {
            output.commit();
        } else {
            EXPECT_THROW(output.commit(), orvpcm::ToolError);
        }
    }
    // "old" can be expected whenever nothing is published, since the refused cases all start with
    // an existing file.
    EXPECT_EQ(test.published ? "new" : "old", orvpcm_test::readBytes(path));
    EXPECT_EQ(std::set<std::string>{"out.png"}, namesIn(dir));
}

const CommitCase kCommitCases[] = {
        {"UnnamedNew", orvpcm::OutputFile::Temporary::Automatic, false, false, true},
        {"UnnamedExistingRefused", orvpcm::OutputFile::Temporary::Automatic, false, true, false},
        {"UnnamedExistingForced", orvpcm::OutputFile::Temporary::Automatic, true, true, true},
        {"NamedNew", orvpcm::OutputFile::Temporary::Named, false, false, true},
        {"NamedExistingRefused", orvpcm::OutputFile::Temporary::Named, false, true, false},
        {"NamedExistingForced", orvpcm::OutputFile::Temporary::Named, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, OutputFileCommit, ::testing::ValuesIn(kCommitCases),
                         orv_test::CaseName());

}  // namespace
