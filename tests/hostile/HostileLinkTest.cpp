// Links, hard links and FIFOs planted where the library creates files: a dump file of each writer,
// a timestamp marker and the audio log. The dump tree is world-writable, so what they lead to
// must be neither written, nor truncated, nor have its mode changed.

#include <OrvCoreUtils.h>

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumpPaths.h"
#include "DumpWriters.h"
#include "DumperLines.h"
#include "FsProbe.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;

const std::string kPrecious = "precious contents";

class PlantedLink : public RootTest {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        writeFile(target(), kPrecious);
        chmod(target().c_str(), 0600);
    }
    static std::string target() { return root() + "/data/target"; }
    static void plantAt(const std::string& path) {
        ASSERT_EQ(0, symlink(target().c_str(), path.c_str())) << path;
    }
    void expectTargetUntouched() const {
        EXPECT_EQ(kPrecious, readFile(target()));
        EXPECT_EQ(0600, modeOf(target()));
    }
};

// ---- At a dump file ----

enum class Planted { kLink, kDanglingLink, kHardLink, kFifo };

struct PlantedEntryCase {
    const char* name;
    Writer writer;
    Planted planted;
};
// Whatever sits at a dump file's name goes, and the stream gets a file of its own: a link's
// target, a hard link's other name and a FIFO are never opened, written or chmod-ed.
class PlantedAtDumpFile : public PlantedLink,
                          public ::testing::WithParamInterface<PlantedEntryCase> {
  protected:
    static const DumpWriter& writer() { return dumpWriter(GetParam().writer); }
    static std::string dumpPath() { return writer().path("x"); }
    void plant() const {
        const std::string path = dumpPath();
        switch (GetParam().planted) {
            case Planted::kLink:
                plantAt(path);
                break;
            case Planted::kDanglingLink:
                ASSERT_EQ(0, symlink(danglingTarget().c_str(), path.c_str()));
                break;
            case Planted::kHardLink:
                ASSERT_EQ(0, link(target().c_str(), path.c_str()));
                break;
            case Planted::kFifo:
                ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
                break;
        }
    }
    static std::string danglingTarget() { return root() + "/data/nowhere"; }
};

TEST_P(PlantedAtDumpFile, IsReplacedByAFreshFile) {
    writer().start();
    plant();
    mLog.clear();
    for (int i = 0; i < 3; ++i) writer().write("x", "evil");
    const DumperLines lines = writer().lines();
    EXPECT_EQ(std::vector<std::string>{lines.create(dumpPath())}, mLog.messages(lines.tag()));
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
    orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0,
                  0, nullptr);

    struct stat status;
    ASSERT_EQ(0, lstat(dumpPath().c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(1u, status.st_nlink);
    EXPECT_EQ(0666, modeOf(dumpPath()));
    EXPECT_EQ("evilevilevil", readFile(dumpPath()));
    expectTargetUntouched();
    EXPECT_FALSE(exists(danglingTarget()));
    EXPECT_TRUE(orv_probe::openFilesUnder(target()).empty());
}

const PlantedEntryCase kPlantedEntryCases[] = {
        {"MainLink", Writer::kMain, Planted::kLink},
        {"MainDanglingLink", Writer::kMain, Planted::kDanglingLink},
        {"MainHardLink", Writer::kMain, Planted::kHardLink},
        {"MainFifo", Writer::kMain, Planted::kFifo},
        {"RecordLink", Writer::kRecord, Planted::kLink},
        {"RecordDanglingLink", Writer::kRecord, Planted::kDanglingLink},
        {"RecordHardLink", Writer::kRecord, Planted::kHardLink},
        {"RecordFifo", Writer::kRecord, Planted::kFifo},
        {"APCallLink", Writer::kAPCall, Planted::kLink},
        {"APCallDanglingLink", Writer::kAPCall, Planted::kDanglingLink},
        {"APCallHardLink", Writer::kAPCall, Planted::kHardLink},
        {"APCallFifo", Writer::kAPCall, Planted::kFifo},
};

INSTANTIATE_TEST_SUITE_P(Writer, PlantedAtDumpFile, ::testing::ValuesIn(kPlantedEntryCases),
                         CaseName());

// ---- At the marker and the audio log, whose names carry the time ----

// Links for every second from a little before now to well after, so that the name the library
// makes is among them however slow the machine.
constexpr int kSecondsBefore = 2;
constexpr int kSecondsAfter = 90;

enum class TimedName { kMarker, kAudioLog };

std::vector<std::string> timedNames(TimedName kind) {
    std::vector<std::string> names;
    const time_t now = time(nullptr);
    for (time_t t = now - kSecondsBefore; t <= now + kSecondsAfter; ++t) {
        struct tm local = {};
        localtime_r(&t, &local);
        char name[64];
        if (kind == TimedName::kMarker) {
            strftime(name, sizeof(name), "timestamp_%Y-%m-%d-%H-%M-%S.log", &local);
        } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"  // the name carries "20" and a two-digit year
            strftime(name, sizeof(name), "audio_log_20%y%m%d%H%M%S.logs", &local);
#pragma GCC diagnostic pop
        }
        names.push_back(name);
    }
    return names;
}

struct MarkerLinkCase {
    const char* name;
    bool record;  // else AP-call
};
class MarkerLink : public PlantedLink, public ::testing::WithParamInterface<MarkerLinkCase> {};

TEST_P(MarkerLink, IsRemovedNotFollowed) {
    const std::string dir = dumpDir() + (GetParam().record ? "/rec_3" : "/apcall_3");
    makeDirs(dir);
    for (const std::string& name : timedNames(TimedName::kMarker)) {
        plantAt(dir + "/" + name);
    }
    if (GetParam().record) {
        orv_rec_pcm_set_dumpstate(3, PCM_DUMP_POINT_PROXY);
    } else {
        orv_ap_call_pcm_set_dumpstate(3, PCM_DUMP_POINT_TRACK);
    }
    expectTargetUntouched();
    const std::vector<orv_probe::TreeEntry> entries = orv_probe::walkTree(dir);
    ASSERT_EQ(1u, entries.size());  // the links went with the start's clean-up
    EXPECT_EQ(static_cast<mode_t>(S_IFREG), entries[0].type) << entries[0].path;
    EXPECT_EQ(0775, entries[0].perms);
    EXPECT_NE(std::string::npos, entries[0].path.find("/timestamp_"));
}

const MarkerLinkCase kMarkerLinkCases[] = {
        {"RecordDump", true},
        {"APCallDump", false},
};

INSTANTIATE_TEST_SUITE_P(Dump, MarkerLink, ::testing::ValuesIn(kMarkerLinkCases), CaseName());

using AudioLogLink = PlantedLink;

TEST_F(AudioLogLink, IsNotFollowedAndALaterLineOpensARealFile) {
    const std::vector<std::string> names = timedNames(TimedName::kAudioLog);
    for (const std::string& name : names) plantAt(audioLogDir() + "/" + name);
    orv_audio_log("Hostile", "%s", "dropped");
    orv_audio_log("Hostile", "%s", "dropped too");
    expectTargetUntouched();
    EXPECT_TRUE(orv_probe::openFilesUnder(target()).empty());

    for (const std::string& name : names) removeTree(audioLogDir() + "/" + name);
    orv_audio_log("Hostile", "%s", "kept");
    expectTargetUntouched();
    const std::vector<orv_probe::TreeEntry> entries = orv_probe::walkTree(audioLogDir());
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(static_cast<mode_t>(S_IFREG), entries[0].type);
    EXPECT_EQ(0666, entries[0].perms);
    const std::string content = readFile(entries[0].path);
    EXPECT_NE(std::string::npos, content.find("  Hostile: kept\n")) << content;
    EXPECT_EQ(std::string::npos, content.find("dropped")) << content;
}

// A FIFO at the log's name must not block the logging thread (and every other caller behind its
// lock), and a hard link's other name must not receive the lines; neither has its mode changed.
TEST_F(AudioLogLink, FifoOrHardLinkAtItsNameIsRefusedWithoutBlocking) {
    const std::vector<std::string> names = timedNames(TimedName::kAudioLog);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = audioLogDir() + "/" + names[i];
        if (i % 2 == 0) {
            ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
        } else {
            ASSERT_EQ(0, link(target().c_str(), path.c_str()));
        }
    }
    for (int i = 0; i < 3; ++i) orv_audio_log("Hostile", "line %d", i);
    expectTargetUntouched();
    for (size_t i = 0; i < names.size(); i += 2) {
        EXPECT_EQ(0600, modeOf(audioLogDir() + "/" + names[i])) << names[i];
    }
    EXPECT_TRUE(orv_probe::openFilesUnder(audioLogDir()).empty());
}

}  // namespace

// ---- At a numbered record or AP-call directory ----

// A link planted in place of rec_<n> or apcall_<n> would have a start's clean-up delete the
// dump and log files of whatever directory it points at, and the dump's files land there.
class DirectoryLink : public RootTest {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        makeDirs(elsewhere());
        writeFile(elsewhere() + "/keep.pcm", kPrecious);
        writeFile(elsewhere() + "/keep.log", kPrecious);
    }
    static std::string elsewhere() { return root() + "/data/elsewhere"; }
    static void plantAt(const std::string& path) {
        ASSERT_EQ(0, symlink(elsewhere().c_str(), path.c_str())) << path;
    }
    static void expectElsewhereUntouched() {
        EXPECT_EQ((std::vector<std::string>{"keep.log", "keep.pcm"}), listDir(elsewhere()));
        EXPECT_EQ(kPrecious, readFile(elsewhere() + "/keep.pcm"));
        EXPECT_EQ(kPrecious, readFile(elsewhere() + "/keep.log"));
    }
};

enum class NumberedPlant { kLink, kDanglingLink, kRegularFile, kFifo };

struct NumberedPlantCase {
    const char* name;
    bool record;  // else AP-call
    NumberedPlant planted;
};
class PlantedAtNumberedDir : public DirectoryLink,
                             public ::testing::WithParamInterface<NumberedPlantCase> {
  protected:
    static std::string dirName() { return GetParam().record ? "rec_2" : "apcall_2"; }
    static std::string dirPath() { return dumpDir() + "/" + dirName(); }
    static std::string dumpFile() {
        return dirPath() + (GetParam().record ? "/mic.pcm" : "/playback_hal_x.pcm");
    }
    static void plant() {
        const std::string path = dirPath();
        switch (GetParam().planted) {
            case NumberedPlant::kLink:
                plantAt(path);
                break;
            case NumberedPlant::kDanglingLink:
                ASSERT_EQ(0, symlink((root() + "/data/nowhere").c_str(), path.c_str()));
                break;
            case NumberedPlant::kRegularFile:
                writeFile(path, kPrecious);
                ASSERT_EQ(0, chmod(path.c_str(), 0600));
                break;
            case NumberedPlant::kFifo:
                ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
                break;
        }
    }
    // What was planted, whole, at @p path.
    static void expectPlantedAt(const std::string& path) {
        struct stat status;
        ASSERT_EQ(0, lstat(path.c_str(), &status)) << path;
        char target[256] = {};
        switch (GetParam().planted) {
            case NumberedPlant::kLink:
            case NumberedPlant::kDanglingLink:
                ASSERT_TRUE(S_ISLNK(status.st_mode)) << path;
                ASSERT_GT(readlink(path.c_str(), target, sizeof(target) - 1), 0);
                EXPECT_EQ(GetParam().planted == NumberedPlant::kLink ? elsewhere()
                                                                     : root() + "/data/nowhere",
                          std::string(target));
                break;
            case NumberedPlant::kRegularFile:
                ASSERT_TRUE(S_ISREG(status.st_mode)) << path;
                EXPECT_EQ(kPrecious, readFile(path));
                EXPECT_EQ(0600, modeOf(path));
                break;
            case NumberedPlant::kFifo:
                ASSERT_TRUE(S_ISFIFO(status.st_mode)) << path;
                EXPECT_EQ(0600, modeOf(path));
                break;
        }
    }
};

// Whatever stands at the name goes aside, whole, under a name of the library's own; the dump
// starts in a fresh directory of its own, nothing is opened through what was planted, and the
// setting aside is logged in the dumper's words.
TEST_P(PlantedAtNumberedDir, IsSetAsideAndTheDumpStartsInAFreshDirectory) {
    plant();
    if (GetParam().record) {
        orv_rec_pcm_set_dumpstate(2, PCM_DUMP_POINT_PROXY);
        orv_rec_pcm_dump("mic", "fresh", 5, PCM_DUMP_POINT_PROXY);
        orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);
    } else {
        orv_ap_call_pcm_set_dumpstate(2, PCM_DUMP_POINT_HAL);
        orv_pcm_writec("fresh", 5, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "x");
        orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
    }
    expectElsewhereUntouched();

    struct stat status;
    ASSERT_EQ(0, lstat(dirPath().c_str(), &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(geteuid(), status.st_uid);
    EXPECT_EQ(0777, modeOf(dirPath()));
    EXPECT_EQ("fresh", readFile(dumpFile()));

    const std::vector<std::string> aside = setAsidePaths(dirName());
    ASSERT_EQ(1u, aside.size()) << "set aside once";
    expectPlantedAt(aside[0]);

    if (GetParam().record) {
        const DumperLines lines = DumperLines::main();
        EXPECT_EQ((std::vector<std::string>{
                          lines.recSetAside(dirPath(), aside[0]),
                          lines.makeDirCreated(dirPath()),
                          recEnableMessage(2),
                          lines.create(dumpFile()),
                          recDisableMessage(1),
                  }),
                  mLog.messages(kMainTag));
    } else {
        EXPECT_EQ((std::vector<std::string>{
                          apCallSetAsideMessage(dirPath(), aside[0]),
                          apCallEnableMessage(2),
                          DumperLines::apCall().create(dumpFile()),
                          apCallDisableMessage(),
                  }),
                  mLog.messages(kAPCallTag));
    }

    // Command 24 removes the dump's own directory; what was set aside stays as it was.
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    EXPECT_FALSE(exists(dirPath()));
    expectPlantedAt(aside[0]);
}

const NumberedPlantCase kNumberedPlantCases[] = {
        {"RecordLink", true, NumberedPlant::kLink},
        {"RecordDanglingLink", true, NumberedPlant::kDanglingLink},
        {"RecordRegularFile", true, NumberedPlant::kRegularFile},
        {"RecordFifo", true, NumberedPlant::kFifo},
        {"APCallLink", false, NumberedPlant::kLink},
        {"APCallDanglingLink", false, NumberedPlant::kDanglingLink},
        {"APCallRegularFile", false, NumberedPlant::kRegularFile},
        {"APCallFifo", false, NumberedPlant::kFifo},
};

INSTANTIATE_TEST_SUITE_P(Dump, PlantedAtNumberedDir, ::testing::ValuesIn(kNumberedPlantCases),
                         CaseName());

TEST_F(DirectoryLink, DeletingSubdirectoriesDoesNotCleanThroughIt) {
    plantAt(recDir(1));
    plantAt(apCallDir(1));
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    expectElsewhereUntouched();
}
