// Inputs in a directory that anyone may write, planted by a second local user (a forked child
// running as uid 65534): links to what the caller may read but the attacker may not, and hard
// links to a third user's file. None is read, and what is read gives outputs no wider than it.

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ChildProcess.h"
#include "GeneratedCorpus.h"
#include "SecondUser.h"
#include "ToolTestSupport.h"

// Sanitizers' runtimes read /proc to start: a process of theirs cannot run without it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVPCM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVPCM_TEST_SANITIZED 1
#endif
#endif

namespace {

using orv_test::SecondUser;
using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

constexpr const char* kDumpName = "playback_hal_x_8000hz_16bit_1ch.pcm";
constexpr uid_t kThirdUid = 4321;

int modeOf(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// A root the second user can reach (the build tree may sit under a private home): shared/ is
// world-writable as a device's dump directory, private/ only the caller's, third/ a third user's.
class SecondUserInput : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!orv_test::canActAsSecondUser()) GTEST_SKIP() << "needs root to act as a second user";
        char pattern[] = "/tmp/orvpcm-hostile.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        mRoot = pattern;
        ASSERT_EQ(0, chmod(mRoot.c_str(), 0755));
        for (const char* dir : {"/shared", "/private", "/third", "/out"}) {
            orvpcm_test::makeDir(mRoot + dir);
        }
        ASSERT_EQ(0, chmod(shared().c_str(), 0777));
        ASSERT_EQ(0, chmod((mRoot + "/private").c_str(), 0700));
        ASSERT_EQ(0, chmod((mRoot + "/third").c_str(), 0755));
        // The secret is itself a readable dump: only the link's owner can keep it from being read.
        mSecret = mRoot + "/private/" + kDumpName;
        orvpcm_test::writeBytes(mSecret, secretBytes());
        ASSERT_EQ(0, chmod(mSecret.c_str(), 0600));
    }
    void TearDown() override {
        if (!mRoot.empty()) {
            ASSERT_EQ(0, system(("rm -rf '" + mRoot + "'").c_str()));
        }
    }

    std::string shared() const { return mRoot + "/shared"; }
    static std::string secretBytes() {
        return orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.25, 1000, 8000, 800));
    }
    static std::string publicBytes() {
        return orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.5, 440, 8000, 800));
    }
    void expectNothingWritten() { EXPECT_TRUE(orvpcm_test::snapshot(mRoot + "/out").empty()); }

    std::string mRoot;
    std::string mSecret;
    SecondUser mAttacker;
};

struct PlantedCase {
    const char* name;
    std::vector<std::string> args; /**< "@" stands for the shared directory, "%" for the root */
    const char* message;
};

class SecondUserLink : public SecondUserInput, public ::testing::WithParamInterface<PlantedCase> {};

// The attacker links the dump's name to the caller's private dump, and a record directory to the
// caller's private directory: every command refuses them, saying why, and writes nothing.
TEST_P(SecondUserLink, RefusedWithTheReason) {
    const std::string privateDir = mRoot + "/private";
    const std::string link = shared() + "/" + kDumpName;
    const std::string shared = this->shared();
    ASSERT_TRUE(mAttacker.run([&] {
        return symlink(mSecret.c_str(), link.c_str()) == 0 &&
               symlink(privateDir.c_str(), (shared + "/rec_1").c_str()) == 0;
    }));
    std::vector<std::string> args;
    for (std::string arg : GetParam().args) {
        if (arg.find('@') == 0) arg = shared + arg.substr(1);
        if (arg.find('%') == 0) arg = mRoot + arg.substr(1);
        args.push_back(arg);
    }
    const ToolRun run = runTool(args);
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.err.find(GetParam().message)) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("private")) << run.out;
    expectNothingWritten();
    EXPECT_EQ(secretBytes(), orvpcm_test::readBytes(mSecret));
    EXPECT_EQ(0600, modeOf(mSecret));
}

const char kPlantedRefused[] =
        "belongs to uid 65534, neither to the caller (uid 0) nor to the owner of its directory "
        "(uid 0); another user may have planted it, so it is not followed";
const char kWalkRefused[] = ": a symbolic link; a directory walk follows none";

const PlantedCase kPlantedCases[] = {
        {"WavOfTheLink", {"wav", std::string("@/") + kDumpName, "-o", "%/out"}, kPlantedRefused},
        {"WavThroughTheLinkedDirectory",
         {"wav", std::string("@/rec_1/") + kDumpName, "-o", "%/out"},
         kPlantedRefused},
        {"StatsOfTheLink", {"stats", std::string("@/") + kDumpName}, kPlantedRefused},
        {"PlotOfTheLink",
         {"plot", std::string("@/") + kDumpName, "-o", "%/out/x.png"},
         kPlantedRefused},
        {"ListingTheDirectory", {"ls", "@"}, kWalkRefused},
        {"ComparingTheDirectory", {"compare", "@", "--plot", "%/out/x.png"}, kWalkRefused},
};

INSTANTIATE_TEST_SUITE_P(Table, SecondUserLink, ::testing::ValuesIn(kPlantedCases),
                         orv_test::CaseName());

// A link the directory's owner (the caller here) made is the caller's to follow; one the attacker
// made to the attacker's own file is refused all the same, as the kernel's rule does.
TEST_F(SecondUserInput, OnlyLinksOfTheCallerOrTheDirectoryOwnerFollowed) {
    const std::string own = shared() + "/playback_track_x_8000hz_16bit_1ch.pcm";
    ASSERT_EQ(0, symlink(mSecret.c_str(), own.c_str()));
    const ToolRun followed = runTool({"stats", own});
    EXPECT_EQ(0, followed.exitCode) << followed.err;

    const std::string theirs = shared() + "/theirs_8000hz_16bit_1ch.pcm";
    const std::string link = shared() + "/" + kDumpName;
    ASSERT_TRUE(mAttacker.run([&] {
        const int fd = open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const std::string bytes = publicBytes();
        return fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
               close(fd) == 0 && symlink(theirs.c_str(), link.c_str()) == 0;
    }));
    const ToolRun refused = runTool({"stats", link});
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find(kPlantedRefused)) << refused.err;
    // The attacker's own file, by its own name, is just data.
    const ToolRun plain = runTool({"stats", theirs});
    EXPECT_EQ(0, plain.exitCode) << plain.err;
}

// A third user's file the attacker could link (protected hard links allow a file one may read and
// write) is refused under the attacker's names; the caller's own file with two links is read.
TEST_F(SecondUserInput, HardLinkOfAThirdUsersFileRefused) {
    const std::string third = mRoot + "/third/" + kDumpName;
    orvpcm_test::writeBytes(third, publicBytes());
    ASSERT_EQ(0, chown(third.c_str(), kThirdUid, kThirdUid));
    ASSERT_EQ(0, chmod(third.c_str(), 0666));
    const std::string linked = shared() + "/" + kDumpName;
    ASSERT_TRUE(mAttacker.run([&] { return link(third.c_str(), linked.c_str()) == 0; }));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"wav", linked, "-o", mRoot + "/out"},
          std::vector<std::string>{"ls", shared()}}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(1, run.exitCode) << args[0];
        EXPECT_NE(std::string::npos,
                  run.err.find("a file with 2 links that belongs to uid 4321, neither to the "
                               "caller (uid 0) nor to the owner of its directory (uid 0); "
                               "another user may have linked it there, so it is not read"))
                << run.err;
    }
    expectNothingWritten();

    const std::string mine = shared() + "/playback_track_x_8000hz_16bit_1ch.pcm";
    ASSERT_EQ(0, link(mSecret.c_str(), mine.c_str()));
    const ToolRun run = runTool({"stats", mine});
    EXPECT_EQ(0, run.exitCode) << run.err;
}

// The attacker swaps the dump for a link to the private dump and back, as fast as it can, while
// the caller converts and lists it: no output ever holds the private samples.
TEST_F(SecondUserInput, SwappingTheDumpForALinkNeverLeaksIt) {
    const std::string dump = shared() + "/" + kDumpName;
    const std::string staged = shared() + "/staged";
    const std::string secret = mSecret;
    const std::string bytes = publicBytes();
    mAttacker.start([&] {
        const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (write(fd, bytes.data(), bytes.size()) < 0) _exit(1);
            close(fd);
        }
        rename(staged.c_str(), dump.c_str());
        unlink(staged.c_str());
        return symlink(secret.c_str(), staged.c_str()) == 0 &&
               rename(staged.c_str(), dump.c_str()) == 0;
    });
    const std::string wav = mRoot + "/out/" + std::string(kDumpName).replace(31, 4, ".wav");
    const std::string secretData = secretBytes();
    int converted = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        const ToolRun run = runTool({"wav", "-f", dump, "-o", mRoot + "/out"});
        if (run.exitCode == 0) {
            ++converted;
            const std::string written = orvpcm_test::readBytes(wav);
            ASSERT_EQ(std::string::npos, written.find(secretData.substr(0, 64)));
        }
        runTool({"ls", shared()});
    }
    mAttacker.stop();
    RecordProperty("converted", converted);
}

// A link planted beside a stream's dumps does not keep them from being compared: it is reported,
// and the run says so in its status.
TEST_F(SecondUserInput, PlantedLinkBesideDumpsReportedAndLeftOut) {
    const std::string pink = orvpcm_test::generatedSignal("pink", 8000);
    ASSERT_FALSE(pink.empty()) << "sox failed (tools/install-deps.sh tools)";
    const std::string bytes = orvpcm_test::readBytes(pink);
    orvpcm_test::writeBytes(shared() + "/playback_track_x_8000hz_16bit_1ch.pcm", bytes);
    orvpcm_test::writeBytes(shared() + "/" + kDumpName, bytes);
    const std::string link = shared() + "/playback_effects_x_8000hz_16bit_1ch.pcm";
    ASSERT_TRUE(mAttacker.run([&] { return symlink(mSecret.c_str(), link.c_str()) == 0; }));
    const ToolRun run = runTool({"compare", shared()});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos,
              run.err.find("playback_effects_x_8000hz_16bit_1ch.pcm" + std::string(kWalkRefused)))
            << run.err;
    EXPECT_NE(std::string::npos, run.out.find("first point with new events: none")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("effects")) << run.out;
}

// Where /proc is not mounted (a container), a file found is opened by its name once more: still
// read, and a planted link still refused.
TEST_F(SecondUserInput, WithoutProcInputsStillJudged) {
#ifdef ORVPCM_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime needs /proc";
#endif
    const std::string dump = shared() + "/playback_track_x_8000hz_16bit_1ch.pcm";
    orvpcm_test::writeBytes(dump, publicBytes());
    const std::string link = shared() + "/" + kDumpName;
    ASSERT_TRUE(mAttacker.run([&] { return symlink(mSecret.c_str(), link.c_str()) == 0; }));
    const orv_test::ChildOutcome child = orv_test::runChild([&](int) {
        // A mount namespace of the child's own, without /proc.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0 || access("/proc/self", F_OK) == 0) {
            return 2;
        }
        if (runTool({"--version"}).exitCode != 0) return 3;
        const ToolRun read = runTool({"stats", dump});
        const ToolRun refused = runTool({"stats", link});
        const bool ok = read.exitCode == 0 && refused.exitCode == 1 &&
                        refused.err.find(kPlantedRefused) != std::string::npos;
        return ok ? 0 : 1;
    });
    ASSERT_TRUE(child.exited) << child.describe();
    if (child.exitCode == 2) GTEST_SKIP() << "cannot unmount /proc in a namespace here";
    if (child.exitCode == 3) GTEST_SKIP() << "orvpcm does not start without /proc here";
    EXPECT_EQ(0, child.exitCode);
}

// What is made from a dump is readable by whom the dump is: never more.
TEST_F(SecondUserInput, OutputsNoWiderThanTheirInput) {
    const std::string dump = shared() + "/" + kDumpName;
    orvpcm_test::writeBytes(dump, publicBytes());
    for (int mode : {0600, 0640, 0644}) {
        ASSERT_EQ(0, chmod(dump.c_str(), static_cast<mode_t>(mode)));
        const ToolRun wav = runTool({"wav", "-f", dump, "-o", mRoot + "/out"});
        ASSERT_EQ(0, wav.exitCode) << wav.err;
        EXPECT_EQ(mode & ~022 & 0666, modeOf(mRoot + "/out/playback_hal_x_8000hz_16bit_1ch.wav"));
        const ToolRun plot = runTool({"plot", "-f", dump, "-o", mRoot + "/out/x.png"});
        ASSERT_EQ(0, plot.exitCode) << plot.err;
        EXPECT_EQ(mode & ~022 & 0666, modeOf(mRoot + "/out/x.png"));
    }
}

}  // namespace
