// The dump-state entry points: commands reaching both dumpers, point states by name, and the
// refused starts and ends of record and AP-call dumps.
#include <ostream>

#include <OrvCoreUtils.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "InterfaceTestSupport.h"
#include "TestSupport.h"

namespace orv_test {
namespace {

// The tests compare a whole file with this text, so a buffer that is missing or written twice
// fails. That is how they tell a running record dump from an ended one.
const std::string kBytes = "record-bytes";

// The fixed name "rec_main" is the one the tests look up again through recPath.
void recordBuffer(PcmDumpPoint point) {
    orv_rec_pcm_dump("rec_main", kBytes.data(), static_cast<uint32_t>(kBytes.size()), point);
}

using InterfaceDumpState = RootTest;

TEST_F(InterfaceDumpState, RecordStartRefusedWhileItsPointIsOn) {
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);
    // Refused because the track point is on; the missing directory is the sign of it.
    orv_rec_pcm_set_dumpstate(2, PCM_DUMP_POINT_TRACK);
    EXPECT_FALSE(exists(recDir(2)));
    // Another point's switch does not matter.
    orv_rec_pcm_set_dumpstate(2, PCM_DUMP_POINT_PROXY);
    EXPECT_TRUE(isDirectory(recDir(2)));
}

TEST_F(InterfaceDumpState, RecordStartRefusedWhileAPCallDumpRuns) {
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
    // Drops what the AP-call start logged, so the empty log below speaks for the refused record
    // start alone.
    mLog.clear();
    orv_rec_pcm_set_dumpstate(2, PCM_DUMP_POINT_PROXY);
    EXPECT_FALSE(exists(recDir(2)));
    EXPECT_TRUE(mLog.lines().empty());
}

TEST_F(InterfaceDumpState, RecordEndRefusedWhileItsPointIsOn) {
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_ON);
    // Refused because the proxy point is on at this moment. Switching the point off afterwards
    // does not make up for it: the dump runs on until it is ended again.
    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);
    // Still running: the buffer reaches the record directory.
    recordBuffer(PCM_DUMP_POINT_PROXY);
    EXPECT_EQ(kBytes, readFile(recPath(1, "rec_main")));

    // With the point off the same call is accepted. The next buffer must then not arrive, so the
    // file keeps one copy of 12 bytes instead of 24.
    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
    recordBuffer(PCM_DUMP_POINT_PROXY);
    EXPECT_EQ(kBytes, readFile(recPath(1, "rec_main")));
}

TEST_F(InterfaceDumpState, RecordEndRefusedWhileAPCallDumpRuns) {
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    // The record dump has to start first, as its start would be refused once the AP-call dump
    // runs.
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
    // This buffer reaches the file only if the refused end left the record dump running.
    recordBuffer(PCM_DUMP_POINT_PROXY);
    EXPECT_EQ(kBytes, readFile(recPath(1, "rec_main")));
}

TEST_F(InterfaceDumpState, APCallStartRefusedWhileACommandLeftAPointOn) {
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_ON);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_OFF);  // the others stay on
    // Leaves only messages of the refused start to be seen; the check below wants none under the
    // AP-call tag.
    mLog.clear();
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    EXPECT_FALSE(apCallActive());
    EXPECT_FALSE(exists(apCallDir(1)));
    EXPECT_TRUE(mLog.messages(kAPCallTag).empty());

    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    // The same call succeeds once all points are off, which shows that the points, not the
    // arguments, caused the refusal.
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    EXPECT_TRUE(apCallActive());
    EXPECT_TRUE(isDirectory(apCallDir(1)));
}

TEST_F(InterfaceDumpState, UnknownCommandStillReportsTheMainState) {
    // A switch changed behind the entry points is not seen by the AP-call dumper...
    switchMainOnly(PCM_DUMP_CMD_HAL_ON);
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
    EXPECT_TRUE(apCallActive());
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
    // ...until any command, even one that nobody knows, carries it over.
    orv_pcm_set_dumpstate(99);
    EXPECT_EQ(1, orv_pcm_get_dumpstate("hal"));
    // The same start as above is now refused, since command 99 brought the hal switch to the
    // AP-call dumper.
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
    EXPECT_FALSE(apCallActive());
}

struct CommandCase {
    const char* name;
    int command;
    // True for the commands that switch a point on and for the one that ends the AP-call dump
    // itself.
    bool apCallEnds;
};

class InterfaceAPCallCommand : public RootTest,
                               public ::testing::WithParamInterface<CommandCase> {};

TEST_P(InterfaceAPCallCommand, EndsTheAPCallDumpWhenAPointIsOn) {
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
    // Stops the case if no dump runs, because the rows that expect an end would otherwise find it
    // inactive without the command doing anything.
    ASSERT_TRUE(apCallActive());
    mLog.clear();
    orv_pcm_set_dumpstate(GetParam().command);
    EXPECT_EQ(!GetParam().apCallEnds, apCallActive());
    // The count must match exactly, so a dump reported as ended twice fails too, as does a message
    // from a command that should leave it running.
    EXPECT_EQ(GetParam().apCallEnds ? 1 : 0, mLog.count(kAPCallTag, apCallDisableMessage()));
}

// HalOff is listed as leaving the dump alone although the dump was started for the hal point:
// switching a main point off does not end it. The delete commands and an unknown number leave it
// running as well.
const CommandCase kCommandCases[] = {
        {"ProxyOn", PCM_DUMP_CMD_PROXY_ON, true},
        {"HalOn", PCM_DUMP_CMD_HAL_ON, true},
        {"TrackOn", PCM_DUMP_CMD_TRACK_ON, true},
        {"ResamplerOn", PCM_DUMP_CMD_RESAMPLER_ON, true},
        {"ThreadOn", PCM_DUMP_CMD_THREAD_ON, true},
        {"EffectsOn", PCM_DUMP_CMD_EFFECTS_ON, true},
        {"AllOn", PCM_DUMP_CMD_ALL_ON, true},
        {"APCallOff", PCM_DUMP_CMD_APCALL_OFF, true},
        {"HalOff", PCM_DUMP_CMD_HAL_OFF, false},
        {"AllOff", PCM_DUMP_CMD_ALL_OFF, false},
        {"DeleteFiles", PCM_DUMP_CMD_DELETE_FILES, false},
        {"DeleteLogs", PCM_DUMP_CMD_DELETE_LOGS, false},
        {"DeleteSubdirs", PCM_DUMP_CMD_DELETE_SUBDIRS, false},
        {"Unknown", 99, false},
};

INSTANTIATE_TEST_SUITE_P(Table, InterfaceAPCallCommand, ::testing::ValuesIn(kCommandCases),
                         CaseName());

TEST_F(InterfaceDumpState, DeleteSubdirsReachesBothDumpers) {
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    // The record dump must end before the AP-call dump starts, because its end is refused while
    // that one runs.
    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
    orv_ap_call_pcm_set_dumpstate(2, PCM_DUMP_POINT_TRACK);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    EXPECT_FALSE(exists(recDir(1)));
    EXPECT_FALSE(exists(apCallDir(2)));
    // The directory goes but the dump stays active, so deleting is not a way of ending it.
    EXPECT_TRUE(apCallActive());
}

struct PointNameCase {
    const char* name;
    const char* pointName;
    int32_t expected;
};

class InterfacePointName : public RootTest, public ::testing::WithParamInterface<PointNameCase> {};

// Only hal is on, so 1 can come from that one name; a known point that is off and a name nobody
// knows both read as 0.
TEST_P(InterfacePointName, ReadsTheMainSwitchByExactName) {
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    EXPECT_EQ(GetParam().expected, orv_pcm_get_dumpstate(GetParam().pointName));
}

// The rows around "hal" differ from it by case, a trailing blank or a missing letter, and would
// fail if the comparison became looser. A null name must give 0 rather than crash.
const PointNameCase kPointNameCases[] = {
        {"Hal", "hal", 1},       {"UpperCase", "HAL", 0},       {"Empty", "", 0},
        {"Unknown", "mixer", 0}, {"Null", nullptr, 0},          {"TrailingBlank", "hal ", 0},
        {"Prefix", "ha", 0},     {"OtherPointOff", "track", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, InterfacePointName, ::testing::ValuesIn(kPointNameCases),
                         CaseName());

TEST_F(InterfaceDumpState, EveryPointNameFollowsItsSwitch) {
    const char* const names[] = {"proxy", "track", "resampler", "effects", "thread", "hal"};
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_ON);
    for (const char* name : names) EXPECT_EQ(1, orv_pcm_get_dumpstate(name)) << name;
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    // The second pass shows that the 1 of the first came from the switch and not merely from the
    // name being known.
    for (const char* name : names) EXPECT_EQ(0, orv_pcm_get_dumpstate(name)) << name;
}

TEST_F(InterfaceDumpState, PointStateIsTheMainDumpersOnly) {
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);  // track and hal on in that dumper
    // Both stay 0 while the AP-call dump runs, so callers cannot use this query to learn whether
    // such a dump is active.
    EXPECT_EQ(0, orv_pcm_get_dumpstate("track"));
    EXPECT_EQ(0, orv_pcm_get_dumpstate("hal"));
}

}  // namespace
}  // namespace orv_test
