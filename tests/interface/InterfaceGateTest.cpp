// The write entry points' lock-free look at whether anything could be written must miss nothing:
// whatever a command switches on in one thread, the next write of another thread sees, and once
// it is switched off again, the next write writes nothing. Run under TSan as well.

#include <OrvCoreUtils.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;

struct GateCase {
    const char* name;
    std::function<void()> switchOn;
    std::function<void(char)> write;  // one byte
    std::function<void()> switchOff;
    std::string file;       // below the dump directory
    bool offWritesNothing;  // a forced write is written whatever is switched off
};
void halWrite(char byte, int32_t flags) {
    orv_pcm_writec(&byte, 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, flags, 0, 0, 0, "spk");
}
void halStop() {
    orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "spk");
}

const GateCase kGateCases[] = {
        {"PointSwitchedOn", [] { orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON); },
         [](char byte) { halWrite(byte, 0); }, [] { orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_OFF); },
         "playback_hal_spk.pcm", true},
        {"PointSwitchedOnVariadic", [] { orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON); },
         [](char byte) {
             orv_pcm_write(&byte, 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "s%s",
                           "pk");
         },
         [] { orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_OFF); }, "playback_hal_spk.pcm", true},
        {"Forced", [] {}, [](char byte) { halWrite(byte, PCM_DUMP_FLAG_FORCE); }, halStop,
         "playback_hal_spk.pcm", false},
        {"APCallDumpStarted", [] { orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL); },
         [](char byte) { halWrite(byte, 0); },
         [] { orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL); },
         "apcall_1/playback_hal_spk.pcm", true},
        {"RecordDumpStarted", [] { orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY); },
         [](char byte) { orv_rec_pcm_dump("mic", &byte, 1, PCM_DUMP_POINT_PROXY); },
         [] {
             orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
             orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY,
                           PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0, 0, nullptr);
         },
         "rec_1/mic.pcm", true},
};

class WriteGate : public RootTest, public ::testing::WithParamInterface<GateCase> {};

// Rounds of: this thread switches on, a writer thread writes one byte, this thread checks the
// file and switches off, the writer writes again, and this thread checks that nothing came.
TEST_P(WriteGate, SeesEveryCommandOfAnotherThread) {
    const GateCase& c = GetParam();
    const std::string path = dumpDir() + "/" + c.file;
    std::atomic<int> asked{0};  // the writer's next round, as this thread asks for it
    std::atomic<int> done{0};   // the last round the writer finished
    std::thread writer([&] {
        for (int round = 1; round <= 400; ++round) {
            while (asked.load(std::memory_order_acquire) < round) std::this_thread::yield();
            c.write(static_cast<char>('a' + round % 26));
            done.store(round, std::memory_order_release);
        }
    });
    auto runRound = [&](int round) {
        asked.store(round, std::memory_order_release);
        while (done.load(std::memory_order_acquire) < round) std::this_thread::yield();
    };
    int failedRound = 0;
    for (int round = 1; round <= 400 && failedRound == 0; round += 2) {
        c.switchOn();
        runRound(round);
        const std::string written = readFile(path);
        const char expected = static_cast<char>('a' + round % 26);
        if (written.empty() || written.back() != expected) failedRound = round;
        c.switchOff();
        const std::string before = readFile(path);
        runRound(round + 1);
        if (c.offWritesNothing && readFile(path) != before) failedRound = round + 1;
    }
    asked.store(400, std::memory_order_release);  // lets the writer finish after a failure
    writer.join();
    EXPECT_EQ(0, failedRound) << "the first round whose write went astray (odd: switched on, "
                                 "even: switched off)";
}

INSTANTIATE_TEST_SUITE_P(Table, WriteGate, ::testing::ValuesIn(kGateCases), CaseName());

}  // namespace
