// Attacks on the world-writable dump tree by another local user, each run as a second uid while
// the library works: swapping a numbered directory after its start, racing its creation, hard
// links and FIFOs at the names the library creates, and leftovers of the same name in another
// directory. Nothing outside the tree may be written, truncated, chmod-ed or deleted, and no
// dump may lose a byte to them.

#include <OrvCoreUtils.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumpPaths.h"
#include "DumperLines.h"
#include "FsProbe.h"
#include "SecondUser.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;

const std::string kPrecious = "precious contents";
constexpr auto kRaceTime = std::chrono::seconds(3);

// Runs @p round again and again for kRaceTime, while the attacker races it; how many rounds ran.
int roundsDuringTheRace(const std::function<void()>& round) {
    int rounds = 0;
    for (const auto end = std::chrono::steady_clock::now() + kRaceTime;
         std::chrono::steady_clock::now() < end; ++rounds) {
        round();
    }
    return rounds;
}

class SecondUserAttack : public RootTest {
  protected:
    void SetUp() override {
        if (!canActAsSecondUser()) GTEST_SKIP() << "needs root to act as a second user";
        RootTest::SetUp();
        // A directory of the audio process's own, outside the tree, that nobody else may enter.
        makeDirs(privateDir());
        ASSERT_EQ(0, chmod(privateDir().c_str(), 0700));
        // The record and AP-call starts below make their directories in a dump directory that
        // everyone may write, as on a device.
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
        ASSERT_EQ(0, chmod(dumpDir().c_str(), 0777));
        if (!mAttacker.canWriteIn(dumpDir())) {
            GTEST_SKIP() << "uid " << kSecondUid << " cannot reach " << dumpDir()
                         << ": a directory above the dump root is closed to other users (build "
                            "with ORV_FS_ROOT in a tree that others may enter, e.g. under /tmp)";
        }
    }
    static std::string privateDir() { return root() + "/data/private"; }
    static std::string victim(const std::string& name) { return privateDir() + "/" + name; }
    static void plantVictim(const std::string& path, mode_t mode, gid_t group = 0) {
        writeFile(path, kPrecious);
        ASSERT_EQ(0, chown(path.c_str(), 0, group));
        ASSERT_EQ(0, chmod(path.c_str(), mode));
    }
    static void expectUntouched(const std::string& path, int mode) {
        EXPECT_EQ(kPrecious, readFile(path)) << path;
        EXPECT_EQ(mode, modeOf(path)) << path;
    }
    static void recordBuffer(const char* name, const std::string& bytes) {
        orv_rec_pcm_dump(name, bytes.data(), static_cast<uint32_t>(bytes.size()),
                         PCM_DUMP_POINT_PROXY);
    }
    static void endRecordDump() {
        orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
        orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0,
                      0, 0, nullptr);
    }

    SecondUser mAttacker;
};

// The attacker renames rec_1 away after the start and puts a link to the audio process's private
// directory in its place: the dump goes on in the renamed directory, and nothing is opened
// through the link.
TEST_F(SecondUserAttack, NumberedDirectorySwappedForALinkAfterItsStart) {
    plantVictim(victim("mic.pcm"), 0600);
    plantVictim(victim("playback_track_call.pcm"), 0600);
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    recordBuffer("early", "e1");
    const std::string moved = dumpDir() + "/moved_rec";
    ASSERT_TRUE(mAttacker.run([&] {
        return rename(recDir(1).c_str(), moved.c_str()) == 0 &&
               symlink(privateDir().c_str(), recDir(1).c_str()) == 0;
    }));
    recordBuffer("mic", "m1");
    recordBuffer("early", "e2");
    recordBuffer("mic", "m2");
    endRecordDump();
    expectUntouched(victim("mic.pcm"), 0600);
    EXPECT_EQ("m1m2", readFile(moved + "/mic.pcm"));
    EXPECT_EQ("e1e2", readFile(moved + "/early.pcm"));

    // The same against an AP-call dump.
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    const std::string movedCall = dumpDir() + "/moved_apcall";
    ASSERT_TRUE(mAttacker.run([&] {
        return rename(apCallDir(1).c_str(), movedCall.c_str()) == 0 &&
               symlink(privateDir().c_str(), apCallDir(1).c_str()) == 0;
    }));
    orv_pcm_writec("c1", 2, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "call");
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
    expectUntouched(victim("playback_track_call.pcm"), 0600);
    EXPECT_EQ("c1", readFile(movedCall + "/playback_track_call.pcm"));
}

// Between making rec_N and setting its mode, the attacker swaps it for a link to a private file:
// the mode is set on what was made, never through the link.
TEST_F(SecondUserAttack, NumberedDirectoryRacedBetweenMakingAndMode) {
    plantVictim(victim("secret"), 0600);
    const std::string recordDir = recDir(1);
    const std::string callDir = apCallDir(1);
    // A directory just made is still empty: take it away and put a link in its place, which
    // goes again on the next round so that the library can make the directory once more.
    const char* dirs[] = {recordDir.c_str(), callDir.c_str()};
    const std::string target = victim("secret");
    mAttacker.start([&] {
        bool planted = false;
        for (const char* dir : dirs) {
            if (rmdir(dir) == 0) {
                planted = symlink(target.c_str(), dir) == 0 || planted;
            } else if (errno == ENOTDIR) {
                unlink(dir);
            }
        }
        return planted;
    });
    const int starts = roundsDuringTheRace([] {
        // Command 24 removes both directories, so each start makes its directory anew.
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
        orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
        orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
        orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
    });
    mAttacker.stop();
    endRecordDump();
    RecordProperty("starts", starts);
    RecordProperty("links", static_cast<int>(mAttacker.succeeded()));
    expectUntouched(victim("secret"), 0600);
    EXPECT_GT(mAttacker.succeeded(), 0) << "the attacker never put a link in a directory's place";
}

// A hard link at a dump file's name to a file the attacker may link (group-writable for the
// attacker's group): the link goes, the file keeps its content and mode.
TEST_F(SecondUserAttack, HardLinkAtADumpFileName) {
    plantVictim(victim("shared"), 0660, kSecondGid);
    ASSERT_EQ(0, chmod(privateDir().c_str(), 0755));  // the attacker must reach it to link it
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    const std::vector<std::string> names = {recPath(1, "mic"), dumpDir() + "/playback_hal_spk.pcm"};
    ASSERT_TRUE(mAttacker.run([&] {
        for (const std::string& name : names) {
            if (link(victim("shared").c_str(), name.c_str()) != 0) return false;
        }
        return true;
    }));
    recordBuffer("mic", "audio");
    orv_pcm_writec("audio", 5, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "spk");
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    endRecordDump();
    expectUntouched(victim("shared"), 0660);
    for (const std::string& name : names) {
        EXPECT_EQ("audio", readFile(name)) << name;
        EXPECT_EQ(0666, modeOf(name)) << name;
    }
}

// The same, raced: the attacker keeps planting hard links at the name of each new file while the
// library recreates it.
TEST_F(SecondUserAttack, HardLinksRacedAtNewDumpFiles) {
    plantVictim(victim("shared"), 0660, kSecondGid);
    ASSERT_EQ(0, chmod(privateDir().c_str(), 0755));
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    const std::string name = dumpDir() + "/playback_hal_spk.pcm";
    mAttacker.start([&] {
        unlink(name.c_str());
        return link(victim("shared").c_str(), name.c_str()) == 0;
    });
    roundsDuringTheRace([] {
        orv_pcm_writec("audio", 5, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "spk");
        orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "spk");
    });
    mAttacker.stop();
    RecordProperty("links", static_cast<int>(mAttacker.succeeded()));
    expectUntouched(victim("shared"), 0660);
    EXPECT_GT(mAttacker.succeeded(), 0) << "the attacker never planted a hard link";
}

// FIFOs at every name the audio log may take in the next seconds: the logging call returns (no
// open waits for a reader) and the FIFOs keep their mode.
TEST_F(SecondUserAttack, FifoAtTheAudioLogsName) {
    ASSERT_EQ(0, chmod(audioLogDir().c_str(), 0777));
    std::vector<std::string> names;
    const time_t now = time(nullptr);
    for (time_t t = now - 2; t <= now + 60; ++t) {
        struct tm local = {};
        localtime_r(&t, &local);
        char name[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"  // the name carries "20" and a two-digit year
        strftime(name, sizeof(name), "audio_log_20%y%m%d%H%M%S.logs", &local);
#pragma GCC diagnostic pop
        names.push_back(audioLogDir() + "/" + name);
    }
    ASSERT_TRUE(mAttacker.run([&] {
        for (const std::string& name : names) {
            if (mkfifo(name.c_str(), 0600) != 0) return false;
        }
        return true;
    }));
    // Each call must come back; a blocked one would hang here until the test's time-out.
    for (int i = 0; i < 200; ++i) orv_audio_log("Attack", "line %d", i);
    for (const std::string& name : names) EXPECT_EQ(0600, modeOf(name)) << name;
    EXPECT_TRUE(orv_probe::openFilesUnder(audioLogDir()).empty());
}

// A file of a live stream's name in another directory (a leftover, or planted): the commands that
// delete it neither close nor truncate the live stream.
TEST_F(SecondUserAttack, SameNameInAnotherDirectoryLeavesTheLiveStreamWhole) {
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    std::string recorded;
    for (int i = 0; i < 10; ++i) {
        const std::string bytes(3200, static_cast<char>('a' + i));
        recordBuffer("mic", bytes);
        recorded += bytes;
        if (i == 4) {
            ASSERT_TRUE(mAttacker.run([&] {
                FILE* planted = fopen((dumpDir() + "/mic.pcm").c_str(), "w");
                return planted != nullptr && fclose(planted) == 0;
            }));
            orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES);
            EXPECT_FALSE(exists(dumpDir() + "/mic.pcm"));
        }
    }
    endRecordDump();
    EXPECT_EQ(recorded, readFile(recPath(1, "mic")));

    // The mirror: a live top-level stream, and its name planted in a record directory that
    // command 24 cleans.
    makeDirs(recDir(2));
    ASSERT_EQ(0, chmod(recDir(2).c_str(), 0777));
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    std::string played;
    for (int i = 0; i < 10; ++i) {
        const std::string bytes(1920, static_cast<char>('A' + i));
        orv_pcm_writec(bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_USE_PLAYBACK,
                       PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "spk");
        played += bytes;
        if (i == 4) {
            ASSERT_TRUE(mAttacker.run([&] {
                FILE* planted = fopen(recPath(2, "playback_hal_spk").c_str(), "w");
                return planted != nullptr && fclose(planted) == 0;
            }));
            orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
            EXPECT_FALSE(exists(recDir(2)));
        }
    }
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_OFF);
    EXPECT_EQ(played, readFile(dumpDir() + "/playback_hal_spk.pcm"));
}

// The attacker makes rec_1 and apcall_1 first, as directories of its own with files the starts'
// clean-up would delete: each is set aside whole, and each dump starts in a fresh directory of
// the library's own, where the attacker's files never were.
TEST_F(SecondUserAttack, AnotherUsersDirectoryAtANumberedNameIsSetAside) {
    const std::vector<std::string> names = {"rec_1", "apcall_1"};
    ASSERT_TRUE(mAttacker.run([&] {
        for (const std::string& name : names) {
            const std::string dir = dumpDir() + "/" + name;
            if (mkdir(dir.c_str(), 0777) != 0 || chmod(dir.c_str(), 0777) != 0) return false;
            for (const char* file : {"/theirs.pcm", "/theirs.log"}) {
                FILE* planted = fopen((dir + file).c_str(), "w");
                if (planted == nullptr || fputs(kPrecious.c_str(), planted) < 0 ||
                    fclose(planted) != 0) {
                    return false;
                }
            }
        }
        return true;
    }));
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    recordBuffer("mic", "m1");
    endRecordDump();
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    orv_pcm_writec("c1", 2, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "call");
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);

    for (const std::string& name : names) {
        const std::string dir = dumpDir() + "/" + name;
        struct stat status;
        ASSERT_EQ(0, lstat(dir.c_str(), &status)) << dir;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << dir;
        EXPECT_EQ(geteuid(), status.st_uid) << dir;
        EXPECT_FALSE(exists(dir + "/theirs.pcm")) << dir;

        const std::vector<std::string> aside = setAsidePaths(name);
        ASSERT_EQ(1u, aside.size()) << name;
        ASSERT_EQ(0, lstat(aside[0].c_str(), &status));
        EXPECT_EQ(kSecondUid, status.st_uid);
        EXPECT_EQ((std::vector<std::string>{"theirs.log", "theirs.pcm"}), listDir(aside[0]));
        EXPECT_EQ(kPrecious, readFile(aside[0] + "/theirs.pcm"));
        EXPECT_EQ(kPrecious, readFile(aside[0] + "/theirs.log"));
    }
    EXPECT_EQ("m1", readFile(recPath(1, "mic")));
    EXPECT_EQ("c1", readFile(apCallPath(1, "playback_track_call")));
    EXPECT_EQ(1u, markersIn(recDir(1)).size());
    EXPECT_EQ(1u, markersIn(apCallDir(1)).size());
}

// The attacker keeps taking the numbered names: whenever one is free or holds an empty directory,
// it puts a directory of its own there. Whatever the interleaving, the library never writes a
// file into the attacker's directories, and a start that got no directory of its own says so.
TEST_F(SecondUserAttack, NumberedNamesTakenAgainAndAgain) {
    const std::string recordDir = recDir(1);
    const std::string callDir = apCallDir(1);
    const char* dirs[] = {recordDir.c_str(), callDir.c_str()};
    mAttacker.start([&] {
        bool planted = false;
        for (const char* dir : dirs) {
            rmdir(dir);
            if (mkdir(dir, 0777) == 0) planted = chmod(dir, 0777) == 0 || planted;
        }
        return planted;
    });
    const int starts = roundsDuringTheRace([] {
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
        orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
        recordBuffer("mic", "m");
        endRecordDump();
        orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
        orv_pcm_writec("c", 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "call");
        orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
    });
    mAttacker.stop();
    RecordProperty("starts", starts);

    // Nothing of ours in a directory of theirs, anywhere in the tree.
    size_t theirDirs = 0;
    for (const orv_probe::TreeEntry& entry : orv_probe::walkTree(dumpDir())) {
        if (entry.type != S_IFDIR) continue;
        struct stat status;
        if (lstat(entry.path.c_str(), &status) != 0 || status.st_uid != kSecondUid) continue;
        ++theirDirs;
        EXPECT_TRUE(listDir(entry.path).empty()) << entry.path;
    }
    RecordProperty("theirDirectories", static_cast<int>(theirDirs));
    // Every start either began (and said so) or logged why it did not.
    const int enabled = mLog.count(kAPCallTag, apCallEnableMessage(1));
    int failed = 0;
    for (int error = 1; error < 256; ++error) {
        failed += mLog.count(kAPCallTag, apCallStartFailedMessage(1, error));
    }
    RecordProperty("apCallStartsThatFailed", failed);
    EXPECT_EQ(starts, enabled + failed);
    EXPECT_GT(mAttacker.succeeded(), 0) << "the attacker never took a numbered name";
}

// Another user's lock is not a writer's: a file the attacker owns, locked, at a stream's name, and
// a second name the attacker links to a live stream's file, are replaced by a fresh file as any
// planted entry is. Neither stream is refused, and the live stream keeps its file.
TEST_F(SecondUserAttack, LockedFilesAtADumpFileNameDoNotSilenceTheStream) {
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    const auto writeStream = [](const char* label, const std::string& bytes) {
        orv_pcm_writec(bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_USE_PLAYBACK,
                       PCM_DUMP_POINT_HAL, 0, 0, 0, 0, label);
    };
    const std::string planted = dumpDir() + "/playback_hal_planted.pcm";
    mAttacker.start([&] {
        static int held = -1;
        if (held < 0) {
            held = open(planted.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (held >= 0) flock(held, LOCK_EX);
        }
        usleep(1000);
        return held >= 0;
    });
    const auto end = std::chrono::steady_clock::now() + kRaceTime;
    struct stat status = {};
    while (std::chrono::steady_clock::now() < end &&
           (stat(planted.c_str(), &status) != 0 || status.st_uid != kSecondUid)) {
        usleep(1000);
    }
    ASSERT_EQ(kSecondUid, status.st_uid);
    usleep(20000);  // the lock is taken just after the create
    writeStream("planted", "audio");

    const std::string live = dumpDir() + "/playback_hal_live.pcm";
    const std::string linked = dumpDir() + "/playback_hal_linked.pcm";
    writeStream("live", "live ");
    ASSERT_TRUE(mAttacker.run([&] { return link(live.c_str(), linked.c_str()) == 0; }));
    writeStream("linked", "linked");
    writeStream("live", "audio");
    mAttacker.stop();
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_OFF);

    EXPECT_EQ("audio", readFile(planted));
    EXPECT_EQ("live audio", readFile(live));
    EXPECT_EQ("linked", readFile(linked));
    for (const std::string& path : {planted, live, linked}) {
        ASSERT_EQ(0, stat(path.c_str(), &status)) << path;
        EXPECT_EQ(0u, status.st_uid) << path;
        EXPECT_EQ(1u, status.st_nlink) << path;
    }
    for (const std::string& message : mLog.messages("OrvPcmDump")) {
        EXPECT_EQ(std::string::npos, message.find("held by another writer")) << message;
    }
}

// The fixed dump directory as a link (the device owner's choice; its parent is not
// world-writable): writes and every deleting command follow it alike.
TEST(DumpDirectoryLink, IsFollowedAlikeByWritesAndCommands) {
    resetRoot(false);
    const std::string real = root() + "/data/vendor/log/elsewhere";
    makeDirs(real);
    ASSERT_EQ(0, symlink(real.c_str(), dumpDir().c_str()));
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    orv_pcm_writec("ab", 2, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "spk");
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_OFF);
    EXPECT_EQ("ab", readFile(real + "/playback_hal_spk.pcm"));

    writeFile(real + "/old.log", "");
    writeFile(real + "/x.logs", "");
    makeDirs(real + "/rec_1");
    writeFile(real + "/rec_1/r.pcm", "");
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES);
    EXPECT_EQ(std::vector<std::string>{"rec_1"}, listDir(real));  // x.logs holds ".log" too
    writeFile(real + "/x.logs", "");
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_LOGS);
    EXPECT_FALSE(exists(real + "/x.logs"));
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    EXPECT_TRUE(listDir(real).empty());
}

// A parent of the fixed dump directory as a link (<root>/data/vendor/log, the device's layout,
// not world-writable): the dumpers follow it as they follow a link at the dump directory itself,
// whether the dump directory is already there or made by the constructor.
struct ParentLinkCase {
    const char* name;
    bool dumpDirExists;
};
class DumpDirectoryParentLink : public ::testing::TestWithParam<ParentLinkCase> {};

TEST_P(DumpDirectoryParentLink, IsFollowedByTheConstructorAndEveryOperation) {
    resetRoot(false);
    const std::string parent = root() + "/data/vendor/log";
    const std::string real = root() + "/data/vendor/real_log";
    ASSERT_EQ(0, rename(parent.c_str(), real.c_str()));
    ASSERT_EQ(0, symlink(real.c_str(), parent.c_str()));
    const std::string realDump = real + "/audiopcm";
    if (GetParam().dumpDirExists) {
        makeDirs(realDump);
        ASSERT_EQ(0, chmod(realDump.c_str(), 0777));
    }
    LogCapture log;
    android::OrvPcmDump dumper;
    android::OrvAPCallPcmDump apCallDumper;
    EXPECT_EQ(GetParam().dumpDirExists
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{DumperLines::main(&dumper).makeDirCreated(
                                dumpDir())},
              log.messages());
    EXPECT_TRUE(isDirectory(realDump));
    EXPECT_EQ(0777, modeOf(realDump));

    const PcmDumpConfig forced = {
            PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 0, 0, 0, nullptr};
    dumper.write("ab", 2, forced, android::String8("s"));
    dumper.setRecDumpState(1);
    const PcmDumpConfig record = {PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY, 0, 0, 0, 0, nullptr};
    dumper.rec_write("cd", 2, record, android::String8("r"));
    apCallDumper.setAPDumpState(1, PCM_DUMP_POINT_HAL);
    apCallDumper.write("ef", 2, forced, android::String8("c"));
    EXPECT_EQ("ab", readFile(realDump + "/s.pcm"));
    EXPECT_EQ("cd", readFile(realDump + "/rec_1/r.pcm"));
    EXPECT_EQ("ef", readFile(realDump + "/apcall_1/c.pcm"));

    // The deleting commands reach it alike.
    dumper.setDumpState(PCM_DUMP_CMD_DELETE_FILES);
    EXPECT_FALSE(exists(realDump + "/s.pcm"));
    apCallDumper.setDumpState(PCM_DUMP_CMD_DELETE_FILES);
    EXPECT_FALSE(exists(realDump + "/apcall_1/c.pcm"));
    apCallDumper.setAPDumpState(0, PCM_DUMP_POINT_HAL);
    apCallDumper.setDumpState(PCM_DUMP_CMD_DELETE_FILES);  // by its path, through the link
    dumper.setRecDumpState(0);
    dumper.setDumpState(PCM_DUMP_CMD_DELETE_SUBDIRS);
    apCallDumper.deleteDumpFiles();
    EXPECT_TRUE(listDir(realDump).empty());
    const std::vector<std::string> lines = log.messages();
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("is failed") != std::string::npos ||
               line.find("could not") != std::string::npos;
    }));
}

const ParentLinkCase kParentLinkCases[] = {
        {"DumpDirectoryThere", true},
        {"DumpDirectoryMissing", false},
};

INSTANTIATE_TEST_SUITE_P(Case, DumpDirectoryParentLink, ::testing::ValuesIn(kParentLinkCases),
                         CaseName());

}  // namespace
