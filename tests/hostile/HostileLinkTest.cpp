// Symbolic links planted where the library creates files: a dump file of each writer, a timestamp
// marker and the audio log. The dump tree is world-writable, so the link's target must be neither
// written, nor truncated, nor have its mode changed.

#include <OrvCoreUtils.h>

#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

enum class Writer { kMain, kRecord, kAPCall };

struct DumpLinkCase {
    const char* name;
    Writer writer;
};
// Named by its case name where gtest prints a parameter.
void PrintTo(const DumpLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class DumpFileLink : public PlantedLink, public ::testing::WithParamInterface<DumpLinkCase> {};

TEST_P(DumpFileLink, IsNotFollowed) {
    const Writer writer = GetParam().writer;
    std::string path;
    switch (writer) {
        case Writer::kMain:
            path = dumpDir() + "/debug_track_x.pcm";
            break;
        case Writer::kRecord:
            orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
            path = dumpDir() + "/rec_1/x.pcm";
            break;
        case Writer::kAPCall:
            orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
            path = dumpDir() + "/apcall_1/playback_track_x.pcm";
            break;
    }
    plantAt(path);
    mLog.clear();
    for (int i = 0; i < 3; ++i) {
        switch (writer) {
            case Writer::kMain:
                orv_pcm_dump("x", "evil", 4, PCM_DUMP_POINT_TRACK);
                orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);   // after the first, unforced try
                orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);  // ends the latch
                break;
            case Writer::kRecord:
                orv_rec_pcm_dump("x", "evil", 4, PCM_DUMP_POINT_PROXY);
                break;
            case Writer::kAPCall:
                orv_pcm_writec("evil", 4, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0,
                               "x");
                break;
        }
    }
    const std::string tag = writer == Writer::kAPCall ? "OrvAPCallPcmDump" : "OrvPcmDump";
    const std::string line =
            writer == Writer::kAPCall
                    ? "could not open fileName " + path + "  " + addressOf(&gAPCallPcmDump)
                    : "could not open fileName " + path + " [" + addressOf(&gPcmDump) + "]";
    // The main dumper's first buffer came while its point was off.
    const size_t tries = writer == Writer::kMain ? 2 : 3;
    EXPECT_EQ(std::vector<std::string>(tries, line), mLog.messages(tag));
    expectTargetUntouched();
    struct stat status;
    ASSERT_EQ(0, lstat(path.c_str(), &status));
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_TRUE(orv_probe::openFilesUnder(target()).empty());
}

const DumpLinkCase kDumpLinkCases[] = {
        {"MainDumper", Writer::kMain},
        {"RecordDump", Writer::kRecord},
        {"APCallDump", Writer::kAPCall},
};

INSTANTIATE_TEST_SUITE_P(Writer, DumpFileLink, ::testing::ValuesIn(kDumpLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
// Named by its case name where gtest prints a parameter.
void PrintTo(const MarkerLinkCase& c, std::ostream* os) {
    *os << c.name;
}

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

INSTANTIATE_TEST_SUITE_P(Dump, MarkerLink, ::testing::ValuesIn(kMarkerLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

using AudioLogLink = PlantedLink;

TEST_F(AudioLogLink, IsNotFollowedAndALaterLineOpensARealFile) {
    const std::vector<std::string> names = timedNames(TimedName::kAudioLog);
    for (const std::string& name : names) plantAt(audioLogDir() + "/" + name);
    orv_audio_log("Hostile", "%s", "dropped");
    orv_audio_log("Hostile", "%s", "dropped too");
    fflush(nullptr);
    expectTargetUntouched();
    EXPECT_TRUE(orv_probe::openFilesUnder(target()).empty());

    for (const std::string& name : names) removeTree(audioLogDir() + "/" + name);
    orv_audio_log("Hostile", "%s", "kept");
    fflush(nullptr);
    expectTargetUntouched();
    const std::vector<orv_probe::TreeEntry> entries = orv_probe::walkTree(audioLogDir());
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(static_cast<mode_t>(S_IFREG), entries[0].type);
    EXPECT_EQ(0666, entries[0].perms);
    const std::string content = readFile(entries[0].path);
    EXPECT_NE(std::string::npos, content.find("  Hostile: kept\n")) << content;
    EXPECT_EQ(std::string::npos, content.find("dropped")) << content;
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

TEST_F(DirectoryLink, RecordDumpDoesNotStartThroughIt) {
    plantAt(dumpDir() + "/rec_2");
    orv_rec_pcm_set_dumpstate(2, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_dump("mic", "evil", 4, PCM_DUMP_POINT_PROXY);
    fflush(nullptr);
    expectElsewhereUntouched();
    EXPECT_EQ((std::vector<std::string>{"makeDir is failed, " + dumpDir() + "/rec_2 [" +
                                        addressOf(&gPcmDump) + "]"}),
              mLog.messages("OrvPcmDump"));
}

TEST_F(DirectoryLink, APCallDumpDoesNotStartThroughIt) {
    plantAt(dumpDir() + "/apcall_2");
    orv_ap_call_pcm_set_dumpstate(2, PCM_DUMP_POINT_TRACK);
    orv_pcm_writec("evil", 4, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2, "x");
    fflush(nullptr);
    expectElsewhereUntouched();
    EXPECT_TRUE(mLog.messages("OrvAPCallPcmDump").empty());
}

TEST_F(DirectoryLink, DeletingSubdirectoriesDoesNotCleanThroughIt) {
    plantAt(dumpDir() + "/rec_1");
    plantAt(dumpDir() + "/apcall_1");
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    expectElsewhereUntouched();
}
