// Starting and ending AP-call dumps, the main dumper's reports, this dumper's own switch
// commands and the removal of the AP-call directories.
#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <optional>
#include <ostream>
#include <set>

#include <OrvCoreUtils.h>

#include <gtest/gtest.h>

#include "APCallTestSupport.h"
#include "CaseName.h"
#include "TestSupport.h"

using android::OrvAPCallPcmDump;
using android::String8;

namespace orv_test {
namespace {

// Every test drives one fresh dumper through its public calls and then judges it from outside, by
// the directories and files it leaves, their modes and its exact log messages. setAPDumpState()
// starts a dump for a non-zero number and ends it for zero, setOrgDumpState() passes on what the
// main dumper reports, and setDumpState() takes this dumper's own switch commands. Tests often
// call mLog.clear() between arranging and acting, because whole message lists are compared and
// earlier lines would break the match. The parameterised suites derive from this fixture, so they
// share its dumper, log and helpers.
class APCallDumpActivation : public RootTest {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        // Under mask 077 a directory requested with mode 0777 comes out as 0700, so the 0777 and
        // 0775 expected later can only be met by setting the mode explicitly after creation.
        umask(077);  // the modes below must come from the library, not from the mask
        mDumper.emplace();
        // Comes last, so that nothing logged while the dumper is constructed counts in a test's
        // message list.
        mLog.clear();
    }

    // Fixes the use to playback, so tests vary only the dump point, which must be switched on, and
    // the name, which selects the file in the current directory.
    void write(const std::string& bytes, PcmDumpPoint point, const char* name) {
        writeTo(*mDumper, bytes, streamConfig(PCM_DUMP_USE_PLAYBACK, point), name);
    }

    // Counts creations logged since the last mLog.clear(). This tells a file that stayed open (no
    // further message) from one closed and opened again, which its contents may not show.
    int creates(int number, const char* name) const {
        return mLog.count(kAPCallTag, lines().create(apCallPath(number, name)));
    }

    /** The log messages of this test's dumper. */
    DumperLines lines() const { return DumperLines::apCall(&*mDumper); }

    // Optional so that construction waits for SetUp(); a plain member would be built with the
    // fixture, before the base set-up and the mask.
    std::optional<OrvAPCallPcmDump> mDumper;
};

TEST_F(APCallDumpActivation, StartWithTrackMakesDirectoryAndMarker) {
    // The marker's name carries the time of the start, so the clock is read on both sides of the
    // call: a start that begins in second 100 and ends in second 101 may use either name.
    const time_t before = time(nullptr);
    mDumper->setAPDumpState(2, PCM_DUMP_POINT_TRACK);
    const time_t after = time(nullptr);

    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_TRUE(isDirectory(apCallDir(2)));
    EXPECT_EQ(0777, modeOf(apCallDir(2)));
    EXPECT_EQ(std::vector<std::string>{apCallEnableMessage(2)}, mLog.messages());
    // Priority 3 is ANDROID_LOG_DEBUG.
    EXPECT_EQ(3, mLog.lines().at(0).priority);
    EXPECT_EQ(kAPCallTag, mLog.lines().at(0).tag);

    const std::vector<std::string> markers = markersIn(apCallDir(2));
    ASSERT_EQ(1u, markers.size());
    EXPECT_EQ(1u, markerNamesBetween(before, after).count(markers[0])) << markers[0];
    const std::string marker = apCallDir(2) + "/" + markers[0];
    EXPECT_EQ(0775, modeOf(marker));
    EXPECT_EQ("", readFile(marker));
    // The full listing equals the marker list, so the start put nothing else in the directory.
    EXPECT_EQ(markers, listDir(apCallDir(2)));
}

// One start point, and whether a start with it leaves a timestamp marker.
struct StartPointCase {
    const char* name;
    PcmDumpPoint point;
    bool marker;
};

class APCallDumpStartPoint : public APCallDumpActivation,
                             public ::testing::WithParamInterface<StartPointCase> {};

// The point passed to a start decides only about the marker; it does not choose which points get
// dumped.
TEST_P(APCallDumpStartPoint, MarkerOnlyForTrack) {
    mDumper->setAPDumpState(3, GetParam().point);
    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_EQ(GetParam().marker ? 1u : 0u, markersIn(apCallDir(3)).size());
    // Whatever the point given, the start switches exactly track and hal on.
    for (int point = PCM_DUMP_POINT_PROXY; point <= PCM_DUMP_POINT_HAL; ++point) {
        // Each point writes under a name of its own, so an existing file proves that this very
        // point is on and not one tried earlier in the loop.
        const std::string name = "point" + std::to_string(point);
        write("x", static_cast<PcmDumpPoint>(point), name.c_str());
        const bool expected = point == PCM_DUMP_POINT_TRACK || point == PCM_DUMP_POINT_HAL;
        EXPECT_EQ(expected, exists(apCallPath(3, name))) << name;
    }
}

const StartPointCase kStartPointCases[] = {
        {"Proxy", PCM_DUMP_POINT_PROXY, false},         {"Track", PCM_DUMP_POINT_TRACK, true},
        {"Resampler", PCM_DUMP_POINT_RESAMPLER, false}, {"Effects", PCM_DUMP_POINT_EFFECTS, false},
        {"Thread", PCM_DUMP_POINT_THREAD, false},       {"Hal", PCM_DUMP_POINT_HAL, false},
};

INSTANTIATE_TEST_SUITE_P(Table, APCallDumpStartPoint, ::testing::ValuesIn(kStartPointCases),
                         CaseName());

TEST_F(APCallDumpActivation, MarkerThatCannotBeOpenedIsLeftAlone) {
    // Non-empty directories at the marker names of the coming seconds survive the cleaning of
    // the start, and the marker cannot be opened over them.
    makeDirs(apCallDir(2));
    const time_t now = time(nullptr);
    // The names reach five seconds ahead, so the start still meets a blocked name if the clock
    // ticks on before it runs.
    const std::set<std::string> names = markerNamesBetween(now, now + 5);
    for (const std::string& name : names) {
        // The inner directory keeps the blocking one non-empty, so a plain rmdir() cannot clear it
        // away.
        makeDirs(apCallDir(2) + "/" + name + "/inside");
        // 0700 differs from the 0775 a marker receives, so a mode change applied to the path
        // despite the failed open would show.
        ASSERT_EQ(0, chmod((apCallDir(2) + "/" + name).c_str(), 0700));
    }
    mDumper->setAPDumpState(2, PCM_DUMP_POINT_TRACK);
    EXPECT_TRUE(mDumper->getAPDumpState());
    // A marker that cannot be opened is not reported, and the start still counts as successful.
    EXPECT_EQ(std::vector<std::string>{apCallEnableMessage(2)}, mLog.messages());
    // No marker, and the mode of what was in its way is not touched.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), listDir(apCallDir(2)));
    for (const std::string& name : names) EXPECT_EQ(0700, modeOf(apCallDir(2) + "/" + name));
}

// Only zero means "end", so -1 starts a dump like a positive number. The path is spelled out here
// rather than built by the helper, which pins the directory's literal name.
TEST_F(APCallDumpActivation, NegativeNumberNamesItsDirectory) {
    mDumper->setAPDumpState(-1, PCM_DUMP_POINT_HAL);
    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_TRUE(isDirectory(dumpDir() + "/apcall_-1"));
    EXPECT_EQ(std::vector<std::string>{apCallEnableMessage(-1)}, mLog.messages());
}

TEST_F(APCallDumpActivation, StartCleansAnOldDirectory) {
    makeDirs(apCallDir(4));
    writeFile(apCallPath(4, "old"), "old");
    writeFile(apCallDir(4) + "/timestamp_2020-01-01-00-00-00.log", "");
    writeFile(apCallDir(4) + "/keep.txt", "keep");
    // A hal start makes no marker, so the listing afterwards shows purely what the cleaning
    // spared: the dump file and the old marker go, the unrelated text file stays.
    mDumper->setAPDumpState(4, PCM_DUMP_POINT_HAL);
    EXPECT_EQ(std::vector<std::string>{"keep.txt"}, listDir(apCallDir(4)));
}

// The refusal is silent: no state change, no directory and no log line.
TEST_F(APCallDumpActivation, RefusedWhileMainDumperReportedOn) {
    mDumper->setOrgDumpState(true, PCM_DUMP_CMD_HAL_ON);
    mLog.clear();
    mDumper->setAPDumpState(2, PCM_DUMP_POINT_TRACK);
    EXPECT_FALSE(mDumper->getAPDumpState());
    EXPECT_FALSE(exists(apCallDir(2)));
    EXPECT_TRUE(mLog.lines().empty());

    // Any command reporting the main dumper off lifts the refusal.
    mDumper->setOrgDumpState(false, 99);
    mDumper->setAPDumpState(2, PCM_DUMP_POINT_TRACK);
    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_EQ(std::vector<std::string>{apCallEnableMessage(2)}, mLog.messages());
}

TEST_F(APCallDumpActivation, DirectoryThatCannotBeMadeLeavesTheDumpRunning) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_HAL);
    // With the parent gone, creating apcall_2 fails with ENOENT, since mkdir() makes just the last
    // path component.
    removeTree(dumpDir());
    mLog.clear();
    mDumper->setAPDumpState(2, PCM_DUMP_POINT_TRACK);
    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_FALSE(exists(dumpDir()));  // the dump directory is not made here
    // The failure message takes the place of the enable message, although the dump counts as
    // running.
    EXPECT_EQ(std::vector<std::string>{apCallStartFailedMessage(2, ENOENT)}, mLog.messages());
}

// Ending is not conditional on a running dump: the disable message appears anyway, and the track
// point brings no directory or marker when the number is zero.
TEST_F(APCallDumpActivation, EndWhileInactiveOnlyLogs) {
    mDumper->setAPDumpState(0, PCM_DUMP_POINT_TRACK);
    EXPECT_FALSE(mDumper->getAPDumpState());
    EXPECT_EQ(std::vector<std::string>{apCallDisableMessage()}, mLog.messages());
    EXPECT_TRUE(listDir(dumpDir()).empty());
}

// One way to end a running dump. startRefusedAfter is true where that way also leaves the main
// dumper remembered as on, which blocks the next start.
struct EndCase {
    const char* name;
    std::function<void(OrvAPCallPcmDump&)> end;
    bool startRefusedAfter;
};

class APCallDumpEnd : public APCallDumpActivation, public ::testing::WithParamInterface<EndCase> {};

TEST_P(APCallDumpEnd, ClosesFilesAndSwitchesOff) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_TRACK);
    write("track", PCM_DUMP_POINT_TRACK, "t");
    write("hal", PCM_DUMP_POINT_HAL, "h");
    mLog.clear();

    GetParam().end(*mDumper);
    EXPECT_FALSE(mDumper->getAPDumpState());
    EXPECT_EQ(std::vector<std::string>{apCallDisableMessage()}, mLog.messages());
    // Closed, every buffer in its file; the directory and its marker stay.
    EXPECT_EQ("track", readFile(apCallPath(1, "t")));
    EXPECT_EQ("hal", readFile(apCallPath(1, "h")));
    EXPECT_EQ(1u, markersIn(apCallDir(1)).size());
    // Both switches are off: nothing more is written, nothing reopened.
    write("more", PCM_DUMP_POINT_TRACK, "t");
    // A new name is tried beside the old one: "t" would reveal an append or a truncating reopen,
    // "h2" a hal point that can still create files.
    write("more", PCM_DUMP_POINT_HAL, "h2");
    EXPECT_EQ("track", readFile(apCallPath(1, "t")));
    EXPECT_FALSE(exists(apCallPath(1, "h2")));

    mDumper->setAPDumpState(1, PCM_DUMP_POINT_HAL);
    // The new start makes the remembered main state visible: after (false, 17) it succeeds, after
    // (true, 3) it is refused.
    EXPECT_EQ(!GetParam().startRefusedAfter, mDumper->getAPDumpState());
}

// Two separate conditions end a dump: command 17 whatever the main state, and a main-on report
// whatever the command. (true, 17) meets both at once and must still log a single disable message.
const EndCase kEndCases[] = {
        {"NumberZero", [](OrvAPCallPcmDump& d) { d.setAPDumpState(0, PCM_DUMP_POINT_HAL); }, false},
        {"Command17MainOff", [](OrvAPCallPcmDump& d) { d.setOrgDumpState(false, 17); }, false},
        {"Command17MainOnLogsOnce", [](OrvAPCallPcmDump& d) { d.setOrgDumpState(true, 17); }, true},
        {"MainOnWithHalOn", [](OrvAPCallPcmDump& d) { d.setOrgDumpState(true, 3); }, true},
        {"MainOnWithUnknownCommand", [](OrvAPCallPcmDump& d) { d.setOrgDumpState(true, 99); },
         true},
};

INSTANTIATE_TEST_SUITE_P(Table, APCallDumpEnd, ::testing::ValuesIn(kEndCases), CaseName());

// Counterpart of the main-on cases: a main-off report with these commands neither ends the dump
// nor logs anything.
TEST_F(APCallDumpActivation, MainOffReportKeepsTheDumpRunning) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_HAL);
    mLog.clear();
    mDumper->setOrgDumpState(false, PCM_DUMP_CMD_HAL_OFF);
    mDumper->setOrgDumpState(false, PCM_DUMP_CMD_ALL_OFF);
    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_TRUE(mLog.lines().empty());
}

TEST_F(APCallDumpActivation, RestartWithSameNumberDeletesEarlierFiles) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_TRACK);
    write("first", PCM_DUMP_POINT_TRACK, "t");
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_HAL);
    EXPECT_TRUE(mDumper->getAPDumpState());
    // The earlier file and marker are gone; a hal start makes no new marker.
    EXPECT_TRUE(listDir(apCallDir(1)).empty());
    write("second", PCM_DUMP_POINT_TRACK, "t");
    // The log was not cleared since SetUp(), so this counts both creations: one before the restart
    // and one after it deleted the file.
    EXPECT_EQ(2, creates(1, "t"));
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_TRACK);
    EXPECT_EQ(markersIn(apCallDir(1)), listDir(apCallDir(1)));
    EXPECT_EQ(1u, markersIn(apCallDir(1)).size());
    // The three starts must each log the enable message, restarts included. File creation messages
    // lie between them, so the lambda picks out the enables by their prefix.
    EXPECT_EQ(std::vector<std::string>(3, apCallEnableMessage(1)), [&] {
        std::vector<std::string> enables;
        for (const std::string& m : mLog.messages()) {
            if (m.rfind("setAPDumpState()", 0) == 0) enables.push_back(m);
        }
        return enables;
    }());
}

TEST_F(APCallDumpActivation, RestartWithOtherNumberKeepsEarlierFiles) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_TRACK);
    write("first", PCM_DUMP_POINT_TRACK, "t");
    mDumper->setAPDumpState(2, PCM_DUMP_POINT_HAL);
    EXPECT_TRUE(mDumper->getAPDumpState());
    // Closed by the restart, complete, and left where it was.
    EXPECT_EQ("first", readFile(apCallPath(1, "t")));
    EXPECT_EQ(1u, markersIn(apCallDir(1)).size());
    write("second", PCM_DUMP_POINT_TRACK, "t");
    mDumper->setAPDumpState(0, PCM_DUMP_POINT_HAL);
    EXPECT_EQ("second", readFile(apCallPath(2, "t")));
    // Directory 1 is read again after the second dump wrote the same name, to show that the buffer
    // went to directory 2 alone.
    EXPECT_EQ("first", readFile(apCallPath(1, "t")));
}

TEST_F(APCallDumpActivation, Command24DeletesThenStoresThenEnds) {
    mDumper->setAPDumpState(2, PCM_DUMP_POINT_TRACK);
    write("t", PCM_DUMP_POINT_TRACK, "t");
    mLog.clear();
    mDumper->setOrgDumpState(true, PCM_DUMP_CMD_DELETE_SUBDIRS);
    // The message order shows the sequence: the directories are deleted first, then the main-on
    // report ends the dump.
    EXPECT_EQ((std::vector<std::string>{apCallDeleteAllMessage(), apCallDisableMessage()}),
              mLog.messages());
    EXPECT_FALSE(exists(apCallDir(2)));
    EXPECT_FALSE(mDumper->getAPDumpState());
    // This refusal proves that the main-on state was stored as well, not just used to end the
    // dump.
    mDumper->setAPDumpState(2, PCM_DUMP_POINT_TRACK);
    EXPECT_FALSE(mDumper->getAPDumpState());
}

TEST_F(APCallDumpActivation, Command24AloneDoesNotEndTheDump) {
    mDumper->setAPDumpState(3, PCM_DUMP_POINT_TRACK);
    write("t", PCM_DUMP_POINT_TRACK, "t");
    mLog.clear();
    // The same command with the main dumper off: the running dump loses its directory but keeps
    // its state.
    mDumper->setOrgDumpState(false, PCM_DUMP_CMD_DELETE_SUBDIRS);
    EXPECT_EQ(std::vector<std::string>{apCallDeleteAllMessage()}, mLog.messages());
    EXPECT_FALSE(exists(apCallDir(3)));
    EXPECT_TRUE(mDumper->getAPDumpState());
    // Its directory is gone: every later buffer of a switched-on point fails to open, and says so.
    mLog.clear();
    write("more", PCM_DUMP_POINT_TRACK, "t");
    write("more", PCM_DUMP_POINT_TRACK, "t");
    const std::string failed = lines().couldNotOpen(apCallPath(3, "t"));
    EXPECT_EQ((std::vector<std::string>{failed, failed}), mLog.messages());
}

TEST_F(APCallDumpActivation, DeleteDumpFilesTouchesNumbersOneToFiveOnly) {
    // Takes in the neighbours on both sides of the range 1 to 5, so a bound that is off by one
    // shows up.
    for (int number : {-1, 0, 1, 2, 3, 4, 5, 6}) {
        makeDirs(apCallDir(number));
        writeFile(apCallPath(number, "a"), "a");
        writeFile(apCallDir(number) + "/timestamp_2020-01-01-00-00-00.log", "");
    }
    writeFile(apCallDir(4) + "/keep.txt", "keep");  // keeps apcall_4 from being removed
    mDumper->setAPDumpState(9, PCM_DUMP_POINT_HAL);
    mLog.clear();

    mDumper->deleteDumpFiles();
    EXPECT_EQ(std::vector<std::string>{apCallDeleteAllMessage()}, mLog.messages());
    for (int number : {1, 2, 3, 5}) EXPECT_FALSE(exists(apCallDir(number))) << number;
    // Directory 4 cannot be removed, yet its dump file and marker are deleted all the same.
    EXPECT_EQ(std::vector<std::string>{"keep.txt"}, listDir(apCallDir(4)));
    // Two entries are the dump file and the marker written above, so these directories are intact.
    for (int number : {-1, 0, 6}) EXPECT_EQ(2u, listDir(apCallDir(number)).size()) << number;
    // The running dump in apcall_9 is not touched.
    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_TRUE(isDirectory(apCallDir(9)));
}

TEST_F(APCallDumpActivation, DeleteDumpFilesClosesOpenFilesFirst) {
    // Number 5 lies in the deleted range, so the deletion hits the directory of the running dump
    // itself.
    mDumper->setAPDumpState(5, PCM_DUMP_POINT_HAL);
    write("t", PCM_DUMP_POINT_TRACK, "t");
    mDumper->deleteDumpFiles();
    EXPECT_FALSE(exists(apCallDir(5)));
    // The entry went with its file: the next buffer tries to open it again.
    mLog.clear();
    write("t", PCM_DUMP_POINT_TRACK, "t");
    EXPECT_EQ(std::vector<std::string>{lines().couldNotOpen(apCallPath(5, "t"))}, mLog.messages());
}

// setDumpState from a running dump with both switches turned off first.
struct SwitchCase {
    const char* name;
    int command;
    bool trackOn;
    bool halOn;
};

class APCallDumpSwitch : public APCallDumpActivation,
                         public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(APCallDumpSwitch, SwitchesItsOwnPoints) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_HAL);
    // A start turns both points on, so they are switched off first; otherwise a command that does
    // nothing would look the same as one that switches a point on.
    mDumper->setDumpState(PCM_DUMP_CMD_TRACK_OFF);
    mDumper->setDumpState(PCM_DUMP_CMD_HAL_OFF);
    mLog.clear();
    mDumper->setDumpState(GetParam().command);
    EXPECT_TRUE(mDumper->getAPDumpState());
    write("t", PCM_DUMP_POINT_TRACK, "t");
    write("h", PCM_DUMP_POINT_HAL, "h");
    EXPECT_EQ(GetParam().trackOn, exists(apCallPath(1, "t")));
    EXPECT_EQ(GetParam().halOn, exists(apCallPath(1, "h")));
    // Switching points, even with both off, is not an end of the dump and logs no disable message.
    EXPECT_EQ(0, mLog.count(kAPCallTag, apCallDisableMessage()));
}

// The last two commands act on the main dumper's points and must leave this dumper's track and hal
// off.
const SwitchCase kSwitchCases[] = {
        {"HalOff", PCM_DUMP_CMD_HAL_OFF, false, false},
        {"HalOn", PCM_DUMP_CMD_HAL_ON, false, true},
        {"TrackOff", PCM_DUMP_CMD_TRACK_OFF, false, false},
        {"TrackOn", PCM_DUMP_CMD_TRACK_ON, true, false},
        {"MainProxyOnIsNotOurs", PCM_DUMP_CMD_PROXY_ON, false, false},
        {"MainAllOnIsNotOurs", PCM_DUMP_CMD_ALL_ON, false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, APCallDumpSwitch, ::testing::ValuesIn(kSwitchCases), CaseName());

TEST_F(APCallDumpActivation, SwitchOffClosesThatPointsFilesOnly) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_HAL);
    write("t", PCM_DUMP_POINT_TRACK, "t");
    write("h", PCM_DUMP_POINT_HAL, "h");
    mDumper->setDumpState(PCM_DUMP_CMD_HAL_OFF);
    EXPECT_EQ("h", readFile(apCallPath(1, "h")));
    mDumper->setDumpState(PCM_DUMP_CMD_HAL_ON);
    write("h", PCM_DUMP_POINT_HAL, "h");
    write("t", PCM_DUMP_POINT_TRACK, "t");
    // "h" is created at its first write and again after the off and on; "t" stayed open
    // throughout, so its second buffer adds no creation.
    EXPECT_EQ(2, creates(1, "h"));
    EXPECT_EQ(1, creates(1, "t"));

    mDumper->setDumpState(PCM_DUMP_CMD_TRACK_OFF);
    // Both track buffers are in the file, so switching hal off and on neither lost nor truncated
    // track data.
    EXPECT_EQ("tt", readFile(apCallPath(1, "t")));
}

// Numbers that are not this dumper's commands change nothing while a dump runs.
class APCallDumpIgnoredCommand : public APCallDumpActivation,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(APCallDumpIgnoredCommand, ChangesNothing) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_TRACK);
    write("t", PCM_DUMP_POINT_TRACK, "t");
    write("h", PCM_DUMP_POINT_HAL, "h");
    // Taken after both files exist, so the later comparison catches a deleted file as well as an
    // added one.
    const std::vector<std::string> before = listDir(apCallDir(1));
    mLog.clear();
    mDumper->setDumpState(GetParam());
    EXPECT_TRUE(mLog.lines().empty());
    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_EQ(before, listDir(apCallDir(1)));
    write("t", PCM_DUMP_POINT_TRACK, "t");
    write("h", PCM_DUMP_POINT_HAL, "h");
    EXPECT_EQ(0, creates(1, "t"));  // both still open and on
    EXPECT_EQ(0, creates(1, "h"));
    // Read while the files are still open: "t" written twice must already show as "tt", without
    // waiting for a close.
    EXPECT_EQ("tt", readFile(apCallPath(1, "t")));
    EXPECT_EQ("hh", readFile(apCallPath(1, "h")));
}

// 17 ends a dump when it arrives through setOrgDumpState(), yet belongs here because
// setDumpState() ignores it. The second name prefix serves -1, as a minus sign is not valid in a
// test name.
INSTANTIATE_TEST_SUITE_P(Table, APCallDumpIgnoredCommand,
                         ::testing::Values(-1, 0, 1, 6, 7, 8, 9, 10, 11, 13, 14, 15, 17, 23, 24, 25,
                                           99),
                         NumberName("Command", "CommandMinus"));

TEST_F(APCallDumpActivation, DeleteFilesCommandCleansTheCurrentDirectory) {
    mDumper->setAPDumpState(1, PCM_DUMP_POINT_TRACK);
    write("t", PCM_DUMP_POINT_TRACK, "t");
    writeFile(apCallDir(1) + "/keep.txt", "keep");
    writeFile(dumpDir() + "/main.pcm", "main");
    mLog.clear();
    mDumper->setDumpState(PCM_DUMP_CMD_DELETE_FILES);
    // The marker goes too and is not made again, although the dump was started with track.
    EXPECT_EQ(std::vector<std::string>{"keep.txt"}, listDir(apCallDir(1)));
    // Cleaning stays inside the current AP-call directory; a dump file in the parent is not
    // touched.
    EXPECT_TRUE(exists(dumpDir() + "/main.pcm"));
    EXPECT_TRUE(mDumper->getAPDumpState());
    EXPECT_TRUE(mLog.lines().empty());
    write("t", PCM_DUMP_POINT_TRACK, "t");
    EXPECT_EQ(1, creates(1, "t"));  // its entry was closed with the file
}

// Without a start there is no current AP-call directory, and the delete command must not fall back
// to the dump directory itself, where the main file lies.
TEST_F(APCallDumpActivation, SwitchCommandsBeforeAnyStartActivateNothing) {
    writeFile(dumpDir() + "/main.pcm", "main");
    mDumper->setDumpState(PCM_DUMP_CMD_HAL_ON);
    mDumper->setDumpState(PCM_DUMP_CMD_DELETE_FILES);
    EXPECT_FALSE(mDumper->getAPDumpState());
    EXPECT_EQ(std::vector<std::string>{"main.pcm"}, listDir(dumpDir()));
    EXPECT_TRUE(mLog.lines().empty());
}

}  // namespace
}  // namespace orv_test
