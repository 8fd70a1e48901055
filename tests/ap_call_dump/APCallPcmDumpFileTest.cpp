// The AP-call dumper's files: construction, the writer and its log texts, stops and
// deletion, on dumper objects of the test's own.
#include <errno.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>

#include <OrvCoreUtils.h>

#include <gtest/gtest.h>

#include "APCallTestSupport.h"
#include "CaseName.h"
#include "ProcessFiles.h"
#include "TestSupport.h"

using android::OrvAPCallPcmDump;
using android::OrvPcmDump;
using android::String8;

namespace orv_test {
namespace {

// The directory must end up as 0777 although the mask of 077 would turn a plain mkdir with 0777
// into 0700, so the mode has to be set apart from the creation. The capture starts before the
// constructor, so a message logged while constructing would be caught.
TEST(APCallPcmDumpConstruction, CreatesMissingDumpDirectorySilently) {
    resetRoot(/*withDumpDir=*/false);
    umask(077);
    LogCapture log;
    OrvAPCallPcmDump dumper;
    EXPECT_TRUE(isDirectory(dumpDir()));
    EXPECT_EQ(0777, modeOf(dumpDir()));
    EXPECT_FALSE(dumper.getAPDumpState());
    EXPECT_TRUE(log.lines().empty());
}

TEST(APCallPcmDumpConstruction, MissingParentIsIgnored) {
    resetRoot(/*withDumpDir=*/false);
    // Takes the directory above away as well, so making the dump directory alone fails with
    // ENOENT. The dumper does not build missing parents, and the start further down reports that
    // same errno.
    removeTree(root() + "/data/vendor");
    LogCapture log;
    OrvAPCallPcmDump dumper;
    EXPECT_FALSE(exists(dumpDir()));
    EXPECT_TRUE(log.lines().empty());
    // Without a dump directory no AP-call directory can be made; the start fails, and says so.
    dumper.setAPDumpState(1, PCM_DUMP_POINT_HAL);
    EXPECT_FALSE(dumper.getAPDumpState());
    EXPECT_FALSE(exists(dumpDir()));
    EXPECT_EQ(std::vector<std::string>{apCallStartFailedMessage(1, ENOENT)},
              log.messages(kAPCallTag));
}

TEST(APCallPcmDumpConstruction, MakeDirIsSilent) {
    resetRoot();
    umask(077);
    OrvAPCallPcmDump dumper;
    LogCapture log;
    const std::string dir = dumpDir() + "/made";
    EXPECT_TRUE(dumper.makeDir(dir.c_str()));
    EXPECT_EQ(0777, modeOf(dir));
    // A directory that already exists counts as success, so the call may be repeated. Just the
    // last path component is made: a missing parent gives false.
    EXPECT_TRUE(dumper.makeDir(dir.c_str()));
    EXPECT_FALSE(dumper.makeDir((dumpDir() + "/missing/child").c_str()));
    EXPECT_TRUE(log.lines().empty());
}

TEST(APCallPcmDumpConstruction, RefusesWritesBeforeAnyStart) {
    resetRoot();
    OrvAPCallPcmDump dumper;
    // Both points are switched on first, so the refusal below is due to the missing AP-call
    // directory and not to a point that is off.
    dumper.setDumpState(PCM_DUMP_CMD_TRACK_ON);
    dumper.setDumpState(PCM_DUMP_CMD_HAL_ON);
    LogCapture log;
    // With no AP-call directory yet, the path would fall back to the filesystem root.
    const char* name = "orv_apcall_write_before_start";
    writeTo(dumper, "abcd", streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK), name);
    writeTo(dumper, "abcd", streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL), name);
    EXPECT_FALSE(exists(std::string("/") + name + ".pcm"));
    EXPECT_TRUE(listDir(dumpDir()).empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(APCallPcmDumpConstruction, DestructionClosesNoStream) {
    resetRoot();
    std::string path;
    {
        OrvAPCallPcmDump dumper;
        dumper.setAPDumpState(1, PCM_DUMP_POINT_HAL);
        writeTo(dumper, "kept", streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL), "s");
        path = apCallPath(1, "s");
    }
    // Every buffer is in the file as its call returns; the stream itself was not closed.
    EXPECT_EQ("kept", readFile(path));
    EXPECT_TRUE(isOpenInProcess(path));
}

// A dumper with an AP-call dump running in apcall_1 (track and hal on, no marker).
class APCallPcmDumpFile : public RootTest {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        // The dumper is built after the root is prepared, because its constructor already touches
        // the dump directory. A failed ASSERT here keeps the test body from running, and clearing
        // the capture at the end leaves the tests just the messages of their own steps.
        mDumper.emplace();
        mDumper->setAPDumpState(1, PCM_DUMP_POINT_HAL);
        ASSERT_TRUE(mDumper->getAPDumpState());
        mLog.clear();
    }

    void write(const std::string& bytes, const PcmDumpConfig& config, const char* name) {
        writeTo(*mDumper, bytes, config, name);
    }

    std::string pathOf(const char* name) const { return apCallPath(1, name); }

    int creates(const char* name) const {
        return mLog.count(kAPCallTag, lines().create(pathOf(name)));
    }

    /** Writes one more buffer of @p name and tells whether that opened its file anew. */
    bool reopens(const char* name, const PcmDumpConfig& config) {
        // An open entry takes the buffer without a message, while a closed one opens its file and
        // logs one creation, so the count goes for instance from 1 to 2. The extra "x" changes the
        // file, and a new open truncates it, so a test must read the content before calling this.
        const int before = creates(name);
        write("x", config, name);
        return creates(name) == before + 1;
    }

    /** The log messages of this test's dumper. */
    DumperLines lines() const { return DumperLines::apCall(&*mDumper); }

    std::optional<OrvAPCallPcmDump> mDumper;
};

TEST_F(APCallPcmDumpFile, AppendsBuffersAndLogsCreationOnce) {
    const PcmDumpConfig track = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK);
    write("first-", track, "stream");
    write("second", track, "stream");
    mDumper->stop(PCM_DUMP_POINT_TRACK, String8("stream"));
    EXPECT_EQ("first-second", readFile(pathOf("stream")));
    EXPECT_EQ(0666, modeOf(pathOf("stream")));
    // Two buffers but one message, since the second finds the entry still open. Comparing the
    // whole list also shows that the stop logs nothing.
    EXPECT_EQ(std::vector<std::string>{lines().create(pathOf("stream"))}, mLog.messages());
    for (const LogLine& line : mLog.lines()) {
        EXPECT_EQ(3, line.priority);
        EXPECT_EQ(kAPCallTag, line.tag);
    }
}

TEST_F(APCallPcmDumpFile, FileModeIsSetPastTheCreationMask) {
    // With this mask an open asking for 0666 yields 0600, so the expected 0666 needs the mode to
    // be set after the file is made.
    umask(077);
    write("abc", streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL), "masked");
    EXPECT_EQ(0666, modeOf(pathOf("masked")));
}

TEST_F(APCallPcmDumpFile, ReopenTruncatesAnOldFile) {
    // The old text is longer than the new one, so without truncation the file would read "newt
    // over from before".
    writeFile(pathOf("old"), "left over from before");
    write("new", streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL), "old");
    mDumper->stopByPoint(PCM_DUMP_POINT_HAL);
    EXPECT_EQ("new", readFile(pathOf("old")));
}

struct PointCase {
    const char* name;
    PcmDumpPoint point;
    bool written;
};

class APCallPcmDumpPoints : public APCallPcmDumpFile,
                            public ::testing::WithParamInterface<PointCase> {};

// The fixture's start for the hal point turns on track and hal together; a buffer at another point
// must leave neither a file nor a creation message.
TEST_P(APCallPcmDumpPoints, WritesOnlyTrackAndHalAfterStart) {
    write("data", streamConfig(PCM_DUMP_USE_PLAYBACK, GetParam().point), "stream");
    EXPECT_EQ(GetParam().written, exists(pathOf("stream")));
    EXPECT_EQ(GetParam().written ? 1 : 0, creates("stream"));
}

// The last two rows cast numbers outside the points named above them, and these must be turned
// away like a point that is off.
const PointCase kPointCases[] = {
        {"Proxy", PCM_DUMP_POINT_PROXY, false},
        {"Track", PCM_DUMP_POINT_TRACK, true},
        {"Resampler", PCM_DUMP_POINT_RESAMPLER, false},
        {"Effects", PCM_DUMP_POINT_EFFECTS, false},
        {"Thread", PCM_DUMP_POINT_THREAD, false},
        {"Hal", PCM_DUMP_POINT_HAL, true},
        {"Negative", static_cast<PcmDumpPoint>(-1), false},
        {"AboveHal", static_cast<PcmDumpPoint>(6), false},
};

INSTANTIATE_TEST_SUITE_P(Table, APCallPcmDumpPoints, ::testing::ValuesIn(kPointCases), CaseName());

// With hal switched off, the force flag must not get a buffer through here. OrvPcmDump differs: in
// DeleteFilesWorksOnItsOwnTableOnly it writes with this flag though the test starts no dump on it.
TEST_F(APCallPcmDumpFile, ForceFlagForcesNothing) {
    mDumper->setDumpState(PCM_DUMP_CMD_HAL_OFF);
    write("forced", streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE),
          "forced");
    EXPECT_FALSE(exists(pathOf("forced")));
    EXPECT_TRUE(mLog.lines().empty());
}

TEST_F(APCallPcmDumpFile, FailedOpenLogsEveryTimeAndLatchesNothing) {
    const PcmDumpConfig hal = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL);
    makeDirs(pathOf("blocked"));  // a directory where the file should go
    write("one", hal, "blocked");
    write("two", hal, "blocked");
    write("fine", hal, "other");
    write("three", hal, "blocked");
    const std::string failed = lines().couldNotOpen(pathOf("blocked"));
    EXPECT_EQ((std::vector<std::string>{failed, failed, lines().create(pathOf("other")), failed}),
              mLog.messages());
    // Neither the other stream nor a later buffer of the same name is held back.
    removeTree(pathOf("blocked"));
    write("four", hal, "blocked");
    mDumper->stopByPoint(PCM_DUMP_POINT_HAL);
    EXPECT_EQ("fine", readFile(pathOf("other")));
    EXPECT_EQ("four", readFile(pathOf("blocked")));
}

TEST_F(APCallPcmDumpFile, FailedOpenMakesNoDirectory) {
    // Takes the directory away while the dump is running; the open fails and the writer must not
    // put the directory back.
    removeTree(apCallDir(1));
    write("lost", streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK), "gone");
    EXPECT_FALSE(exists(apCallDir(1)));
    EXPECT_EQ(std::vector<std::string>{lines().couldNotOpen(pathOf("gone"))}, mLog.messages());
}

TEST_F(APCallPcmDumpFile, NullBufferAndEmptyNameWriteNothing) {
    const PcmDumpConfig hal = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL);
    // A null buffer is refused even with a length of 4. An empty name is refused too; it would
    // otherwise lead to a file called just ".pcm".
    mDumper->write(nullptr, 4, hal, String8("nobuffer"));
    mDumper->write("abcd", 4, hal, String8(""));
    EXPECT_TRUE(listDir(apCallDir(1)).empty());
    EXPECT_TRUE(mLog.lines().empty());
}

TEST_F(APCallPcmDumpFile, ZeroBytesCreateTheEmptyFileAndItsEntry) {
    const PcmDumpConfig hal = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL);
    // Unlike a null buffer, a valid pointer with length 0 goes through the open: the file appears
    // and its entry stays, so the next buffer causes no new open.
    mDumper->write("", 0, hal, String8("empty"));
    EXPECT_TRUE(exists(pathOf("empty")));
    EXPECT_EQ("", readFile(pathOf("empty")));
    EXPECT_FALSE(reopens("empty", hal));
}

TEST_F(APCallPcmDumpFile, SlashInNameStaysInDirectory) {
    write("abc", streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL), "../escaped");
    mDumper->stopByPoint(PCM_DUMP_POINT_HAL);
    // The slash becomes an underscore, which turns "../escaped" into the single file name
    // ".._escaped.pcm".
    EXPECT_EQ("abc", readFile(apCallDir(1) + "/.._escaped.pcm"));
    // This is where the path would lead if the slash were kept: up from apcall_1 into the dump
    // directory.
    EXPECT_FALSE(exists(dumpDir() + "/escaped.pcm"));
}

TEST_F(APCallPcmDumpFile, StopByNameIgnoresThePoint) {
    const PcmDumpConfig track = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK);
    write("before", track, "named");
    write("keep", track, "bystander");
    // The stream was written at the track point, yet a stop that says hal closes it, since the
    // name alone selects the entry.
    mDumper->stop(PCM_DUMP_POINT_HAL, String8("named"));
    EXPECT_EQ("before", readFile(pathOf("named")));
    EXPECT_TRUE(reopens("named", track));
    EXPECT_FALSE(reopens("bystander", track));
}

TEST_F(APCallPcmDumpFile, StopByUseAndPointClosesOnlyThatPair) {
    const PcmDumpConfig playbackTrack = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK);
    const PcmDumpConfig recordTrack = streamConfig(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_TRACK);
    const PcmDumpConfig playbackHal = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL);
    write("1", playbackTrack, "p1");
    write("2", playbackTrack, "p2");
    write("3", recordTrack, "r1");
    write("4", playbackHal, "h1");
    // Use and point must both match: p1 and p2 are closed, while r1 differs in use and h1 in
    // point, so these two stay open.
    mDumper->stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK);
    EXPECT_TRUE(reopens("p1", playbackTrack));
    EXPECT_TRUE(reopens("p2", playbackTrack));
    EXPECT_FALSE(reopens("r1", recordTrack));
    EXPECT_FALSE(reopens("h1", playbackHal));
}

TEST_F(APCallPcmDumpFile, StopByPointClosesEveryUseOfThePoint) {
    const PcmDumpConfig playbackTrack = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK);
    const PcmDumpConfig recordTrack = streamConfig(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_TRACK);
    const PcmDumpConfig playbackHal = streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL);
    write("1", playbackTrack, "p1");
    write("2", recordTrack, "r1");
    write("3", playbackHal, "h1");
    mLog.clear();
    mDumper->stopByPoint(PCM_DUMP_POINT_TRACK);
    EXPECT_TRUE(mLog.lines().empty());
    EXPECT_EQ("1", readFile(pathOf("p1")));
    EXPECT_EQ("2", readFile(pathOf("r1")));
    EXPECT_TRUE(reopens("p1", playbackTrack));
    EXPECT_TRUE(reopens("r1", recordTrack));
    EXPECT_FALSE(reopens("h1", playbackHal));
}

TEST_F(APCallPcmDumpFile, DeleteFilesWorksOnItsOwnTableOnly) {
    OrvPcmDump main;
    const PcmDumpConfig forcedHal =
            streamConfig(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE);
    // Both dumpers get an open entry called "shared", one in the dump directory and one in
    // apcall_1, so a table common to them would show up below.
    main.write("main", 4, forcedHal, String8("shared"));
    write("apcall", forcedHal, "shared");
    writeFile(apCallDir(1) + "/notes.txt", "not a dump");
    mLog.clear();

    mDumper->deleteFiles(apCallDir(1).c_str(), ".pcm");
    EXPECT_EQ(std::vector<std::string>{"notes.txt"}, listDir(apCallDir(1)));
    EXPECT_TRUE(mLog.lines().empty());
    // This dumper's entry was closed: the next buffer opens the file again.
    EXPECT_TRUE(reopens("shared", forcedHal));
    // The main dumper's entry of the same name is still open.
    main.write("more", 4, forcedHal, String8("shared"));
    EXPECT_TRUE(mLog.messages("OrvPcmDump").empty());
    main.stopByPoint(PCM_DUMP_POINT_HAL);
    // Had the main entry been closed, reopening would have truncated the file and left just
    // "more".
    EXPECT_EQ("mainmore", readFile(dumpDir() + "/shared.pcm"));
}

}  // namespace
}  // namespace orv_test
