// No thread waits behind another thread's file-system work: while a command, a record or AP-call
// start or a new stream's create is held inside the file system, writes to open streams, the
// switch commands and the state queries of every other thread go on. The walks that another user
// can make long stop at their bound.

#include <OrvCoreUtils.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumpPaths.h"
#include "DumpWriters.h"
#include "DumperLines.h"
#include "FileWorkGate.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;
using std::chrono::milliseconds;

// Far above what any of the calls below takes unless it waits behind the held work.
constexpr milliseconds kCallLimit(5000);

// A call on a thread of its own: whether it came back within a limit; joined at the end (the
// held work is let go before, so that a call that waited for it comes back too).
class TimedCall {
  public:
    explicit TimedCall(std::function<void()> call)
        : mThread([this, call] {
              call();
              mDone.store(true);
          }) {}
    ~TimedCall() { mThread.join(); }
    bool returnsWithin(milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!mDone.load()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(milliseconds(1));
        }
        return true;
    }

  private:
    std::atomic<bool> mDone{false};
    std::thread mThread;
};

struct HeldWorkCase {
    const char* name;
    GatedCall held;
    std::function<void()> prepare;
    std::function<void()> work;  // run on a thread of its own, held inside the file system
};

class HeldFileWork : public RootTest, public ::testing::WithParamInterface<HeldWorkCase> {};

TEST_P(HeldFileWork, WritesCommandsAndQueriesOfOtherThreadsGoOn) {
    forcedWrite("live", "a");
    // A second name, since a deletion may take the first.
    const std::string hold = root() + "/data/live-hold";
    ASSERT_EQ(0, link(forcedPath("live").c_str(), hold.c_str()));
    GetParam().prepare();
    armGate(GetParam().held);
    TimedCall held(GetParam().work);
    ASSERT_TRUE(waitUntilHeld(kCallLimit)) << "the work never reached the file system";

    {
        TimedCall write([] { forcedWrite("live", "b"); });
        EXPECT_TRUE(write.returnsWithin(kCallLimit)) << "a write waited";
        TimedCall command([] { orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON); });
        EXPECT_TRUE(command.returnsWithin(kCallLimit)) << "a switch command waited";
        TimedCall query([] { orv_pcm_get_dumpstate("hal"); });
        EXPECT_TRUE(query.returnsWithin(kCallLimit)) << "a query waited";
        TimedCall stop([] {
            orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "none");
        });
        EXPECT_TRUE(stop.returnsWithin(kCallLimit)) << "a stop waited";
        openGate();
    }
    EXPECT_TRUE(held.returnsWithin(kCallLimit));
    EXPECT_EQ("ab", readFile(hold));
}

const HeldWorkCase kHeldWork[] = {
        {"DeleteCommandUnlinking", GatedCall::kUnlinkat,
         [] { writeFile(dumpDir() + "/old.pcm", "old"); },
         [] { orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES); }},
        // A leftover of an earlier run at the name, which the create takes away.
        {"NewStreamCreated", GatedCall::kUnlinkat,
         [] { writeFile(forcedPath("fresh"), "leftover"); }, [] { forcedWrite("fresh", "f"); }},
        {"RecordStartMakingItsDirectory", GatedCall::kMkdirat, [] {},
         [] { orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY); }},
        {"APCallStartMakingItsDirectory", GatedCall::kMkdirat, [] {},
         [] { orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK); }},
        {"SubdirectoriesRemoved", GatedCall::kUnlinkat,
         [] {
             makeDirs(recDir(1));
             writeFile(recPath(1, "r"), "r");
         },
         [] { orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS); }},
};

INSTANTIATE_TEST_SUITE_P(Table, HeldFileWork, ::testing::ValuesIn(kHeldWork), CaseName());

using NewStreams = RootTest;
using DeletionWalk = RootTest;

// Two threads that write the same new stream at once open it once: the second finds the file
// the first created, and both buffers are in it.
TEST_F(NewStreams, SameNewStreamFromTwoThreadsIsOpenedOnce) {
    writeFile(forcedPath("twin"), "leftover");  // taken away by the create, which is held there
    armGate(GatedCall::kUnlinkat);
    TimedCall first([] { forcedWrite("twin", "1"); });
    ASSERT_TRUE(waitUntilHeld(kCallLimit));
    TimedCall second([] { forcedWrite("twin", "2"); });
    std::this_thread::sleep_for(milliseconds(20));
    openGate();
    EXPECT_TRUE(first.returnsWithin(kCallLimit));
    EXPECT_TRUE(second.returnsWithin(kCallLimit));
    const std::string content = readFile(forcedPath("twin"));
    EXPECT_TRUE(content == "12" || content == "21") << content;
    EXPECT_EQ(1, mLog.count(kMainTag, DumperLines::main().create(forcedPath("twin"))));
}

// A deletion walk stops at its bound, however long the directory makes it: here every unlink
// takes a millisecond and the directory holds more names than two seconds delete.
TEST_F(DeletionWalk, SlowWalkStopsAtItsBoundAndSaysSo) {
    constexpr int kNames = 4000;
    for (int i = 0; i < kNames; ++i) writeFile(dumpDir() + "/n" + std::to_string(i) + ".pcm", "");
    setUnlinkDelay(std::chrono::microseconds(1000));
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES);
    setUnlinkDelay(std::chrono::microseconds(0));
    const size_t left = listDir(dumpDir()).size();
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, static_cast<size_t>(kNames));
    const std::string stopped = DumperLines::main().stoppedEarly("deleteFiles", dumpDir());
    EXPECT_EQ(1, mLog.count(kMainTag, stopped)) << testing::PrintToString(mLog.messages(kMainTag));
}

using ReplacedFile = RootTest;

// A stream's first buffer after it was closed replaces its old file; a large one is not unlinked
// by the writing thread (freeing its blocks takes tens of milliseconds there) but set aside, and
// the next command's thread unlinks it.
TEST_F(ReplacedFile, LargeOldFileIsUnlinkedByTheNextCommandNotTheWriter) {
    const std::string big(3u << 20, 'o');
    forcedWrite("big", big);
    orv_pcm_stopc(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "big");
    const std::string hold = root() + "/data/big-hold";
    ASSERT_EQ(0, link(forcedPath("big").c_str(), hold.c_str()));
    struct stat held;
    ASSERT_EQ(0, stat(hold.c_str(), &held));
    ASSERT_EQ(2u, held.st_nlink);

    forcedWrite("big", "new");
    EXPECT_EQ("new", readFile(forcedPath("big")));
    ASSERT_EQ(0, stat(hold.c_str(), &held));
    EXPECT_EQ(2u, held.st_nlink) << "the writer unlinked the old file";
    std::vector<std::string> names = listDir(dumpDir());
    EXPECT_EQ(2u, names.size()) << testing::PrintToString(names);
    EXPECT_EQ(0u, names.front().find(".orv-aside-")) << names.front();

    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    ASSERT_EQ(0, stat(hold.c_str(), &held));
    EXPECT_EQ(1u, held.st_nlink) << "the command left the old file";
    EXPECT_EQ(std::vector<std::string>{"debug_track_big.pcm"}, listDir(dumpDir()));
}

using OpenFileBound = RootTest;

// A stream whose close waits for the write in progress on it still counts against the bound on
// open dump files until its descriptor is really closed: a new stream meanwhile is refused.
TEST_F(OpenFileBound, CountsAFileUntilItsDescriptorIsClosed) {
    for (int i = 0; i < ORV_MAX_OPEN_DUMP_FILES; ++i)
        forcedWrite(("s" + std::to_string(i)).c_str(), "x");
    armGate(GatedCall::kDumpWrite);
    TimedCall writer([] { forcedWrite("s0", "held"); });
    ASSERT_TRUE(waitUntilHeld(kCallLimit));
    TimedCall stop(
            [] { orv_pcm_stopc(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "s0"); });
    std::this_thread::sleep_for(milliseconds(100));  // the stop's close now waits for the write
    {
        TimedCall extra([] { forcedWrite("extra", "e"); });
        EXPECT_TRUE(extra.returnsWithin(kCallLimit));
        EXPECT_FALSE(exists(forcedPath("extra"))) << "a file over the bound was opened";
        openGate();
    }
    EXPECT_TRUE(stop.returnsWithin(kCallLimit));
    EXPECT_TRUE(writer.returnsWithin(kCallLimit));
}

}  // namespace
