// The dump-point switches and the dump-state commands of the main dumper, and the proxy switch
// loaded from its property.

#include <OrvCoreUtils.h>

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <cutils/properties.h>
#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumperTest.h"

using android::OrvPcmDump;
using android::String8;

namespace orv_test {
namespace {

using Lines = std::vector<std::string>;

// Dump points by name, so that an expectation reads as the points it means and a failure
// prints them: "proxy" to "hal" for points 0 to 5, and "point7" for a point outside the six.
using Points = std::set<std::string>;

// Indexed by point number, so the order must follow the points' values 0 to 5. It is not the order
// of the command numbers.
const char* const kPointNames[] = {"proxy", "track", "resampler", "effects", "thread", "hal"};

// The range is checked before the table is indexed, so any int is accepted: 5 gives "hal", 7 gives
// "point7" and -1 gives "point-1".
std::string pointName(int point) {
    return point >= 0 && point < 6 ? kPointNames[point] : "point" + std::to_string(point);
}

const Points kNone = {};
const Points kSixPoints(std::begin(kPointNames), std::end(kPointNames));

// The six points without @p point.
Points sixPointsBut(const std::string& point) {
    // Works on a copy, so the shared constant stays whole. Erasing a name that is not in the set
    // does nothing, so a misspelt point would return all six.
    Points points = kSixPoints;
    points.erase(point);
    return points;
}

// The points whose switch is on.
Points switchesOn(OrvPcmDump& dumper) {
    Points on;
    for (int point = 0; point < 6; ++point) {
        if (dumper.getDumpStatePoint(pointOf(point))) on.insert(pointName(point));
    }
    return on;
}

// One row of the command table. Rows are written as brace lists without field names, so a change
// in the order of the fields must be carried into noCommand and commandCases.
struct CommandCase {
    std::string name;
    int command;
    Points onFromAllOff;   // switches on after the command, starting with all off
    Points onFromAllOn;    // switches on after the command, starting with all on
    Points closedEntries;  // the points whose entry (one opened at each) was closed
    // Whether a new file can be opened again after the command, although an earlier open failure
    // had set the latch.
    bool endsLatch;
    // Spelt as in kLayout: a name that is not there is never looked up, so it would expect
    // nothing.
    std::vector<std::string> deleted;  // of the dump directory's names
};

class DumpCommand : public DumperTest, public ::testing::WithParamInterface<CommandCase> {};

// What the dump directory holds just before the command runs. The names stand in the order in
// which listDir returns them, because the test compares sequences, not sets.
const std::vector<std::string> kLayout = {"blocked.pcm", "p0.pcm", "p1.pcm", "p2.pcm", "p3.pcm",
                                          "p4.pcm",      "p5.pcm", "p7.pcm", "rec_1",  "w.txt",
                                          "x.pcm",       "y.log",  "z.logs"};

// Runs the command twice: on a second dumper with all switches off, while the dump directory is
// still empty, and then on the fixture's dumper with all switches on, seven open entries, a full
// directory and the latch set. Each effect is checked against the row, including the effects that
// must not happen.
TEST_P(DumpCommand, ChangesSwitchesFilesAndLatchAsTabled) {
    const CommandCase& command = GetParam();
    {
        OrvPcmDump fromAllOff;
        fromAllOff.setDumpState(command.command);
        EXPECT_EQ(command.onFromAllOff, switchesOn(fromAllOff));
        // The overall state must be on exactly when at least one of the six switches is.
        EXPECT_EQ(!command.onFromAllOff.empty(), fromAllOff.getDumpState());
    }

    dumper().setDumpState(PCM_DUMP_CMD_ALL_ON);
    // Point 7 has no switch. Its entry tells a command that closes the six points' entries
    // (AllOff) from one that closes entries by their files (DeleteFiles).
    const int entryPoints[] = {0, 1, 2, 3, 4, 5, 7};
    std::vector<std::string> holds;
    for (int point : entryPoints) {
        const std::string name = "p" + std::to_string(point);
        forceWrite(name, "x", point);
        // The command may delete p0.pcm and the others, so the open state is checked through a
        // second link. holds[i] belongs to entryPoints[i].
        holds.push_back(holdLink(pcmPath(name)));
    }
    // Files without an open entry. "z.logs" contains both ".log" and ".logs", while "y.log"
    // contains only ".log", so DeleteFiles takes both and DeleteLogs takes z.logs alone.
    for (const char* file : {"x.pcm", "y.log", "z.logs", "w.txt"}) {
        writeFile(dumpDir() + "/" + file, file);
    }
    // A directory with a file in it: DeleteFiles must leave it, and DeleteSubdirs must remove it
    // together with its content.
    makeDirs(dumpDir() + "/rec_1");
    writeFile(dumpDir() + "/rec_1/k.pcm", "k");
    makeDirs(pcmPath("blocked"));  // fails that name alone
    // Has to follow the forced writes above, since no new file is opened once the latch is set.
    // The directory is moved away and back, so the entries already open and the layout survive,
    // and no latch.pcm appears.
    latchThroughBrokenDumpDir("latch");
    // The preparation logs its own lines, such as one for each file created. From here on only the
    // command's lines count.
    mLog.clear();

    dumper().setDumpState(command.command);

    EXPECT_EQ(command.onFromAllOn, switchesOn(dumper()));
    EXPECT_EQ(!command.onFromAllOn.empty(), dumper().getDumpState());
    Points closed;
    for (size_t i = 0; i < holds.size(); ++i) {
        if (!isOpenInProcess(holds[i])) closed.insert(pointName(entryPoints[i]));
    }
    EXPECT_EQ(command.closedEntries, closed);
    // The expected listing is kLayout without the row's deleted names, in unchanged order. For
    // DeleteLogs that is everything but z.logs.
    std::vector<std::string> remaining;
    for (const std::string& name : kLayout) {
        if (std::find(command.deleted.begin(), command.deleted.end(), name) ==
            command.deleted.end()) {
            remaining.push_back(name);
        }
    }
    EXPECT_EQ(remaining, listDir(dumpDir()));
    if (command.command == PCM_DUMP_CMD_DELETE_SUBDIRS) {
        EXPECT_EQ(6u, logged().size());  // deleteRecAllFiles' own lines
    } else {
        EXPECT_TRUE(logged().empty());
    }

    // Comes last because a successful probe adds a file and a log line, which would upset the
    // checks above. It is forced, so its outcome depends on the latch and not on the track switch.
    forceWrite("probe", "x");
    EXPECT_EQ(command.endsLatch, exists(pcmPath("probe")));
}

// Every name in kLayout that contains ".pcm" or ".log". blocked.pcm is a directory, but an empty
// one, so it goes too; rec_1 and w.txt stay.
const std::vector<std::string> kDeletedByDeleteFiles = {"blocked.pcm", "p0.pcm", "p1.pcm", "p2.pcm",
                                                        "p3.pcm",      "p4.pcm", "p5.pcm", "p7.pcm",
                                                        "x.pcm",       "y.log",  "z.logs"};

const Points kEveryEntry = {"proxy", "track", "resampler", "effects", "thread", "hal", "point7"};

// A number that is no command of the main dumper: nothing changes.
CommandCase noCommand(const char* name, int command) {
    return {name, command, kNone, kSixPoints, kNone, false, {}};
}

// The commands in the order of their numbers. A point's off command turns that point off,
// closes its entry and ends the latch; its on command, the next number, turns it on and keeps
// the latch.
std::vector<CommandCase> commandCases() {
    struct PointCommands {
        const char* name;  // of the off command, without "Off"
        int offCommand;
        const char* point;
    };
    // The commands pair up in another order than the points are numbered: hal is point 5 but has
    // commands 2 and 3, and effects is point 3 but has commands 10 and 11.
    static const PointCommands kPointCommands[] = {
            {"Proxy", 0, "proxy"},         {"Hal", 2, "hal"},       {"Track", 4, "track"},
            {"Resampler", 6, "resampler"}, {"Thread", 8, "thread"}, {"Effects", 10, "effects"},
    };
    std::vector<CommandCase> cases = {noCommand("MinusOne", -1)};
    for (const PointCommands& each : kPointCommands) {
        // For Hal this gives "HalOff", command 2: nothing is on when starting from all off, the
        // other five stay on when starting from all on, and only the hal entry is closed.
        cases.push_back({std::string(each.name) + "Off",
                         each.offCommand,
                         kNone,
                         sixPointsBut(each.point),
                         {each.point},
                         true,
                         {}});
        // For Hal this gives "HalOn", command 3: only hal is on when starting from all off, and
        // all six when starting from all on.
        cases.push_back({std::string(each.name) + "On",
                         each.offCommand + 1,
                         {each.point},
                         kSixPoints,
                         kNone,
                         false,
                         {}});
    }
    // DeleteFiles and AllOff are near opposites: the first closes all seven entries but keeps
    // switches and latch, the second clears the switches, leaves point 7's entry open and ends the
    // latch.
    const CommandCase rest[] = {
            {"DeleteFiles", 12, kNone, kSixPoints, kEveryEntry, false, kDeletedByDeleteFiles},
            {"AllOff", 13, kNone, kNone, kSixPoints, true, {}},
            {"AllOn", 14, kSixPoints, kSixPoints, kNone, false, {}},
            noCommand("Unused15", 15),
            noCommand("Unused16", 16),
            noCommand("ApcallOff", 17),  // the AP-call dumper's
            noCommand("Unused18", 18),
            noCommand("Unused19", 19),
            noCommand("Unused20", 20),
            noCommand("Unused21", 21),
            noCommand("Unused22", 22),
            {"DeleteLogs", 23, kNone, kSixPoints, kNone, false, {"z.logs"}},
            {"DeleteSubdirs", 24, kNone, kSixPoints, kNone, false, {"rec_1"}},
            noCommand("TwentyFive", 25),
            noCommand("NinetyNine", 99),
            noCommand("Min", INT_MIN),
    };
    cases.insert(cases.end(), std::begin(rest), std::end(rest));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Numbers, DumpCommand, ::testing::ValuesIn(commandCases()), CaseName());

class DumpState : public DumperTest {};

TEST_F(DumpState, AllSwitchesStartOff) {
    EXPECT_EQ(kNone, switchesOn(dumper()));
    EXPECT_FALSE(dumper().getDumpState());
}

TEST_F(DumpState, HalOnThenOff) {
    dumper().setDumpState(PCM_DUMP_CMD_HAL_ON);
    EXPECT_TRUE(dumper().getDumpStatePoint(PCM_DUMP_POINT_HAL));
    EXPECT_TRUE(dumper().getDumpState());
    // The flags are 0, so unlike forceWrite this write relies on the switch turned on above.
    dumper().write("ab", 2, dumpConfig(1, 5, 0, 1), String8("hal"));
    dumper().setDumpState(PCM_DUMP_CMD_HAL_OFF);
    EXPECT_FALSE(dumper().getDumpStatePoint(PCM_DUMP_POINT_HAL));
    EXPECT_FALSE(dumper().getDumpState());
    EXPECT_FALSE(isOpenInProcess(pcmPath("hal")));
    EXPECT_EQ("ab", readFile(pcmPath("hal")));
}

TEST_F(DumpState, OffCommandOfSwitchedOffPointStillClosesAndEndsLatch) {
    // The entry must be opened before the latch is set. Being forced, it exists although the hal
    // switch was never on.
    forceWrite("hal", "ab", PCM_DUMP_POINT_HAL);
    latchThroughBrokenDumpDir("blocked");
    dumper().setDumpState(PCM_DUMP_CMD_HAL_OFF);
    EXPECT_FALSE(isOpenInProcess(pcmPath("hal")));
    // This write and the one that set the latch are both at the track point, yet hal's off command
    // ended it: the latch belongs to the whole dumper, not to a point.
    forceWrite("after", "y");
    EXPECT_TRUE(exists(pcmPath("after")));
}

TEST_F(DumpState, OnCommandKeepsLatch) {
    latchThroughBrokenDumpDir("blocked");
    dumper().setDumpState(PCM_DUMP_CMD_PROXY_ON);
    dumper().write("ab", 2, dumpConfig(1, 0, 0, 1), String8("proxy"));
    EXPECT_FALSE(exists(pcmPath("proxy")));

    // No track entry is open; the call only serves to end the latch. The same write then succeeds
    // with the switch untouched, which shows that the latch alone held back the first one.
    dumper().stopByPoint(PCM_DUMP_POINT_TRACK);
    dumper().write("ab", 2, dumpConfig(1, 0, 0, 1), String8("proxy"));
    EXPECT_TRUE(exists(pcmPath("proxy")));
}

TEST_F(DumpState, DeleteFilesKeepsSubdirectoriesAndTheirFiles) {
    dumper().setRecDumpState(1);
    recWrite("r", "ab");
    dumper().setRecDumpState(0);
    dumper().setDumpState(PCM_DUMP_CMD_DELETE_FILES);
    EXPECT_EQ(Lines{"rec_1"}, listDir(dumpDir()));
    EXPECT_EQ("ab", readFile(recPath(1, "r")));
    EXPECT_EQ(2u, listDir(recDir(1)).size());  // r.pcm and the marker
}

TEST_F(DumpState, DeleteSubdirsWhileRecordDumpRuns) {
    dumper().setDumpState(PCM_DUMP_CMD_TRACK_ON);
    dumper().setRecDumpState(2);
    recWrite("r", "ab");
    makeDirs(recDir(7));
    dumper().setDumpState(PCM_DUMP_CMD_DELETE_SUBDIRS);

    EXPECT_FALSE(exists(recDir(2)));
    EXPECT_TRUE(exists(recDir(7)));  // not one of the record dump numbers
    EXPECT_EQ(Points{"track"}, switchesOn(dumper()));
    // Drops the lines logged by the deletion, so that the comparison below sees only the next
    // write.
    mLog.clear();
    recWrite("r", "cd");  // still running: it tries to open the file in the removed directory
    EXPECT_EQ(Lines{couldNotOpenLine(recPath(2, "r"))}, logged());
}

TEST_F(DumpState, OffCommandClosesRunningRecordStreamWhichThenStartsOver) {
    dumper().setRecDumpState(1);
    recWrite("r", "ab", PCM_DUMP_POINT_PROXY);
    dumper().setDumpState(PCM_DUMP_CMD_PROXY_OFF);
    EXPECT_FALSE(isOpenInProcess(recPath(1, "r")));
    EXPECT_EQ("ab", readFile(recPath(1, "r")));

    // The stream is opened anew under the same path and the file truncated, so "cd" replaces "ab"
    // instead of following it.
    recWrite("r", "cd", PCM_DUMP_POINT_PROXY);
    dumper().setRecDumpState(0);
    EXPECT_EQ("cd", readFile(recPath(1, "r")));
}

struct PointCase {
    const char* name;
    int point;
};

class DumpStateOutsidePoint : public DumperTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(DumpStateOutsidePoint, IsOffEvenWithAllOn) {
    dumper().setDumpState(PCM_DUMP_CMD_ALL_ON);
    EXPECT_FALSE(dumper().getDumpStatePoint(pointOf(GetParam().point)));
}

// The values just outside 0 to 5 on both sides, and others far away up to the limits of int.
const PointCase kOutsidePoints[] = {
        {"MinusOne", -1}, {"Six", 6},       {"Seven", 7},
        {"Large", 64},    {"Min", INT_MIN}, {"Max", INT_MAX},
};

INSTANTIATE_TEST_SUITE_P(Points, DumpStateOutsidePoint, ::testing::ValuesIn(kOutsidePoints),
                         CaseName());

struct PropertyCase {
    const char* name;
    const char* value;  // nullptr: the property is not set
    bool expectOn;
};

class CheckTrackPcm : public DumperTest, public ::testing::WithParamInterface<PropertyCase> {};

// The switch starts the other way round, so that every case shows a change.
TEST_P(CheckTrackPcm, SetsProxySwitchFromProperty) {
    const PropertyCase& property = GetParam();
    if (property.value != nullptr) property_set("persist.audio.pcmdump", property.value);
    if (!property.expectOn) dumper().setDumpState(PCM_DUMP_CMD_PROXY_ON);
    // A control: checkTrackPcm may change the proxy switch only, so hal must still be on
    // afterwards.
    dumper().setDumpState(PCM_DUMP_CMD_HAL_ON);
    // Gives the proxy point an open entry, to tell this way of switching off from the PROXY_OFF
    // command, which would close it.
    forceWrite("proxy", "ab", PCM_DUMP_POINT_PROXY);

    dumper().checkTrackPcm(PCM_DUMP_POINT_PROXY);
    EXPECT_EQ(property.expectOn, dumper().getDumpStatePoint(PCM_DUMP_POINT_PROXY));
    EXPECT_TRUE(dumper().getDumpStatePoint(PCM_DUMP_POINT_HAL));
    EXPECT_TRUE(isOpenInProcess(pcmPath("proxy")));  // switching off this way closes nothing
}

// The results are those of reading a leading integer and comparing it with 1: " 1", "+1", "01" and
// "1x" all read as 1, "true" and "" as 0, and "11" as eleven. Being non-zero is not enough, as "2"
// shows.
const PropertyCase kPropertyCases[] = {
        {"Unset", nullptr, false}, {"One", "1", true},      {"LeadingZero", "01", true},
        {"Two", "2", false},       {"True", "true", false}, {"Zero", "0", false},
        {"Empty", "", false},      {"Blank", " 1", true},   {"TrailingText", "1x", true},
        {"Minus", "-1", false},    {"Plus", "+1", true},    {"Eleven", "11", false},
};

INSTANTIATE_TEST_SUITE_P(Values, CheckTrackPcm, ::testing::ValuesIn(kPropertyCases), CaseName());

TEST_F(DumpState, CheckTrackPcmOfOtherPointsChangesNothing) {
    property_set("persist.audio.pcmdump", "1");
    // The property says on, so a call that ignored its point would turn proxy on. The values -1
    // and 6 lie outside the six points.
    for (int point : {1, 2, 3, 4, 5, -1, 6}) dumper().checkTrackPcm(pointOf(point));
    EXPECT_EQ(kNone, switchesOn(dumper()));

    // The same the other way round: the property says off, and proxy must stay on when another
    // point is checked.
    property_set("persist.audio.pcmdump", "0");
    dumper().setDumpState(PCM_DUMP_CMD_PROXY_ON);
    dumper().checkTrackPcm(PCM_DUMP_POINT_TRACK);
    EXPECT_EQ(Points{"proxy"}, switchesOn(dumper()));
}

}  // namespace
}  // namespace orv_test
