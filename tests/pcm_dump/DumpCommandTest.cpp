// The dump-point switches and the dump-state commands of the main dumper, and the proxy switch
// loaded from its property.

#include <OrvCoreUtils.h>

#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include <cutils/properties.h>
#include <gtest/gtest.h>

#include "DumperTest.h"

using android::OrvPcmDump;
using android::String8;

namespace orv_test {
namespace {

using Lines = std::vector<std::string>;

/** Bit i set when point i is on. */
int switchMask(OrvPcmDump& dumper) {
    int mask = 0;
    for (int point = 0; point < 6; ++point) {
        if (dumper.getDumpStatePoint(pointOf(point))) mask |= 1 << point;
    }
    return mask;
}

struct CommandCase {
    const char* caseName;
    int command;
    int onFromAllOff;   // switches on after the command, starting with all off
    int onFromAllOn;    // switches on after the command, starting with all on
    int closedEntries;  // bit i: the entry opened at point i (bit 7: point 7) was closed
    bool endsLatch;
    std::vector<std::string> deleted;  // of the dump directory's names
};

void PrintTo(const CommandCase& command, std::ostream* out) {
    *out << command.caseName;
}

class DumpCommand : public DumperTest, public ::testing::WithParamInterface<CommandCase> {};

const std::vector<std::string> kLayout = {"blocked.pcm", "p0.pcm", "p1.pcm", "p2.pcm", "p3.pcm",
                                          "p4.pcm",      "p5.pcm", "p7.pcm", "rec_1",  "w.txt",
                                          "x.pcm",       "y.log",  "z.logs"};

TEST_P(DumpCommand, ChangesSwitchesFilesAndLatchAsTabled) {
    const CommandCase& command = GetParam();
    {
        OrvPcmDump fromAllOff;
        fromAllOff.setDumpState(command.command);
        EXPECT_EQ(command.onFromAllOff, switchMask(fromAllOff));
        EXPECT_EQ(command.onFromAllOff != 0, fromAllOff.getDumpState());
    }

    dumper().setDumpState(PCM_DUMP_CMD_ALL_ON);
    std::vector<std::string> holds;
    for (int point : {0, 1, 2, 3, 4, 5, 7}) {
        const std::string name = "p" + std::to_string(point);
        forceWrite(name, "x", point);
        holds.push_back(holdLink(pcmPath(name)));
    }
    for (const char* file : {"x.pcm", "y.log", "z.logs", "w.txt"}) {
        writeFile(dumpDir() + "/" + file, file);
    }
    makeDirs(dumpDir() + "/rec_1");
    writeFile(dumpDir() + "/rec_1/k.pcm", "k");
    makeDirs(pcmPath("blocked"));  // fails that name alone
    latchThroughBrokenDumpDir("latch");
    mLog.clear();

    dumper().setDumpState(command.command);

    EXPECT_EQ(command.onFromAllOn, switchMask(dumper()));
    EXPECT_EQ(command.onFromAllOn != 0, dumper().getDumpState());
    int closed = 0;
    for (size_t i = 0; i < holds.size(); ++i) {
        if (!isOpenInProcess(holds[i])) closed |= 1 << (i < 6 ? i : 7);
    }
    EXPECT_EQ(command.closedEntries, closed);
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

    forceWrite("probe", "x");
    EXPECT_EQ(command.endsLatch, exists(pcmPath("probe")));
}

const std::vector<std::string> kDeletedByDeleteFiles = {"blocked.pcm", "p0.pcm", "p1.pcm", "p2.pcm",
                                                        "p3.pcm",      "p4.pcm", "p5.pcm", "p7.pcm",
                                                        "x.pcm",       "y.log",  "z.logs"};

const CommandCase kCommands[] = {
        {"MinusOne", -1, 0x00, 0x3f, 0x00, false, {}},
        {"ProxyOff", 0, 0x00, 0x3e, 0x01, true, {}},
        {"ProxyOn", 1, 0x01, 0x3f, 0x00, false, {}},
        {"HalOff", 2, 0x00, 0x1f, 0x20, true, {}},
        {"HalOn", 3, 0x20, 0x3f, 0x00, false, {}},
        {"TrackOff", 4, 0x00, 0x3d, 0x02, true, {}},
        {"TrackOn", 5, 0x02, 0x3f, 0x00, false, {}},
        {"ResamplerOff", 6, 0x00, 0x3b, 0x04, true, {}},
        {"ResamplerOn", 7, 0x04, 0x3f, 0x00, false, {}},
        {"ThreadOff", 8, 0x00, 0x2f, 0x10, true, {}},
        {"ThreadOn", 9, 0x10, 0x3f, 0x00, false, {}},
        {"EffectsOff", 10, 0x00, 0x37, 0x08, true, {}},
        {"EffectsOn", 11, 0x08, 0x3f, 0x00, false, {}},
        {"DeleteFiles", 12, 0x00, 0x3f, 0xbf, false, kDeletedByDeleteFiles},
        {"AllOff", 13, 0x00, 0x00, 0x3f, true, {}},
        {"AllOn", 14, 0x3f, 0x3f, 0x00, false, {}},
        {"Unused15", 15, 0x00, 0x3f, 0x00, false, {}},
        {"Unused16", 16, 0x00, 0x3f, 0x00, false, {}},
        {"ApcallOff", 17, 0x00, 0x3f, 0x00, false, {}},
        {"Unused18", 18, 0x00, 0x3f, 0x00, false, {}},
        {"Unused19", 19, 0x00, 0x3f, 0x00, false, {}},
        {"Unused20", 20, 0x00, 0x3f, 0x00, false, {}},
        {"Unused21", 21, 0x00, 0x3f, 0x00, false, {}},
        {"Unused22", 22, 0x00, 0x3f, 0x00, false, {}},
        {"DeleteLogs", 23, 0x00, 0x3f, 0x00, false, {"z.logs"}},
        {"DeleteSubdirs", 24, 0x00, 0x3f, 0x00, false, {"rec_1"}},
        {"TwentyFive", 25, 0x00, 0x3f, 0x00, false, {}},
        {"NinetyNine", 99, 0x00, 0x3f, 0x00, false, {}},
        {"Min", INT_MIN, 0x00, 0x3f, 0x00, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Numbers, DumpCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.caseName); });

class DumpState : public DumperTest {};

TEST_F(DumpState, AllSwitchesStartOff) {
    EXPECT_EQ(0, switchMask(dumper()));
    EXPECT_FALSE(dumper().getDumpState());
}

TEST_F(DumpState, HalOnThenOff) {
    dumper().setDumpState(PCM_DUMP_CMD_HAL_ON);
    EXPECT_TRUE(dumper().getDumpStatePoint(PCM_DUMP_POINT_HAL));
    EXPECT_TRUE(dumper().getDumpState());
    dumper().write("ab", 2, dumpConfig(1, 5, 0, 1), String8("hal"));
    dumper().setDumpState(PCM_DUMP_CMD_HAL_OFF);
    EXPECT_FALSE(dumper().getDumpStatePoint(PCM_DUMP_POINT_HAL));
    EXPECT_FALSE(dumper().getDumpState());
    EXPECT_FALSE(isOpenInProcess(pcmPath("hal")));
    EXPECT_EQ("ab", readFile(pcmPath("hal")));
}

TEST_F(DumpState, OffCommandOfSwitchedOffPointStillClosesAndEndsLatch) {
    forceWrite("hal", "ab", PCM_DUMP_POINT_HAL);
    latchThroughBrokenDumpDir("blocked");
    dumper().setDumpState(PCM_DUMP_CMD_HAL_OFF);
    EXPECT_FALSE(isOpenInProcess(pcmPath("hal")));
    forceWrite("after", "y");
    EXPECT_TRUE(exists(pcmPath("after")));
}

TEST_F(DumpState, OnCommandKeepsLatch) {
    latchThroughBrokenDumpDir("blocked");
    dumper().setDumpState(PCM_DUMP_CMD_PROXY_ON);
    dumper().write("ab", 2, dumpConfig(1, 0, 0, 1), String8("proxy"));
    EXPECT_FALSE(exists(pcmPath("proxy")));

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
    EXPECT_EQ(0x02, switchMask(dumper()));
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

    recWrite("r", "cd", PCM_DUMP_POINT_PROXY);
    dumper().setRecDumpState(0);
    EXPECT_EQ("cd", readFile(recPath(1, "r")));
}

struct PointCase {
    const char* caseName;
    int point;
};

void PrintTo(const PointCase& point, std::ostream* out) {
    *out << point.caseName;
}

class DumpStateOutsidePoint : public DumperTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(DumpStateOutsidePoint, IsOffEvenWithAllOn) {
    dumper().setDumpState(PCM_DUMP_CMD_ALL_ON);
    EXPECT_FALSE(dumper().getDumpStatePoint(pointOf(GetParam().point)));
}

const PointCase kOutsidePoints[] = {
        {"MinusOne", -1}, {"Six", 6},       {"Seven", 7},
        {"Large", 64},    {"Min", INT_MIN}, {"Max", INT_MAX},
};

INSTANTIATE_TEST_SUITE_P(Points, DumpStateOutsidePoint, ::testing::ValuesIn(kOutsidePoints),
                         [](const auto& info) { return std::string(info.param.caseName); });

struct PropertyCase {
    const char* caseName;
    const char* value;  // nullptr: the property is not set
    bool expectOn;
};

void PrintTo(const PropertyCase& property, std::ostream* out) {
    *out << property.caseName;
}

class CheckTrackPcm : public DumperTest, public ::testing::WithParamInterface<PropertyCase> {};

// The switch starts the other way round, so that every case shows a change.
TEST_P(CheckTrackPcm, SetsProxySwitchFromProperty) {
    const PropertyCase& property = GetParam();
    if (property.value != nullptr) property_set("persist.audio.pcmdump", property.value);
    if (!property.expectOn) dumper().setDumpState(PCM_DUMP_CMD_PROXY_ON);
    dumper().setDumpState(PCM_DUMP_CMD_HAL_ON);
    forceWrite("proxy", "ab", PCM_DUMP_POINT_PROXY);

    dumper().checkTrackPcm(PCM_DUMP_POINT_PROXY);
    EXPECT_EQ(property.expectOn, dumper().getDumpStatePoint(PCM_DUMP_POINT_PROXY));
    EXPECT_TRUE(dumper().getDumpStatePoint(PCM_DUMP_POINT_HAL));
    EXPECT_TRUE(isOpenInProcess(pcmPath("proxy")));  // switching off this way closes nothing
}

const PropertyCase kPropertyCases[] = {
        {"Unset", nullptr, false}, {"One", "1", true},      {"LeadingZero", "01", true},
        {"Two", "2", false},       {"True", "true", false}, {"Zero", "0", false},
        {"Empty", "", false},      {"Blank", " 1", true},   {"TrailingText", "1x", true},
        {"Minus", "-1", false},    {"Plus", "+1", true},    {"Eleven", "11", false},
};

INSTANTIATE_TEST_SUITE_P(Values, CheckTrackPcm, ::testing::ValuesIn(kPropertyCases),
                         [](const auto& info) { return std::string(info.param.caseName); });

TEST_F(DumpState, CheckTrackPcmOfOtherPointsChangesNothing) {
    property_set("persist.audio.pcmdump", "1");
    for (int point : {1, 2, 3, 4, 5, -1, 6}) dumper().checkTrackPcm(pointOf(point));
    EXPECT_EQ(0, switchMask(dumper()));

    property_set("persist.audio.pcmdump", "0");
    dumper().setDumpState(PCM_DUMP_CMD_PROXY_ON);
    dumper().checkTrackPcm(PCM_DUMP_POINT_TRACK);
    EXPECT_EQ(0x01, switchMask(dumper()));
}

}  // namespace
}  // namespace orv_test
