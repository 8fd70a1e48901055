// The library through its host process's life: the process exits while a thread writes, forks,
// unloads the library, runs short of descriptors, fills its disk, issues two commands at once,
// crashes with lines logged, and shares its audio log with another process.

#include <OrvCoreUtils.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ChildProcess.h"
#include "DumpWriters.h"
#include "FsProbe.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;
using std::chrono::milliseconds;

// 100 frames of 24-bit stereo.
constexpr uint32_t kBufferBytes = 600;

// Buffer @p index: its number, as 4 bytes, over and over, so that a torn or repeated buffer shows.
std::string stampedBuffer(uint32_t index) {
    std::string bytes(kBufferBytes, '\0');
    for (size_t at = 0; at < bytes.size(); at += 4) memcpy(&bytes[at], &index, 4);
    return bytes;
}

// How many stamped buffers, 0, 1, 2, ..., the file holds whole and in order; -1 when it holds
// anything else.
long stampedBuffersIn(const std::string& content) {
    if (content.size() % kBufferBytes != 0) return -1;
    const size_t count = content.size() / kBufferBytes;
    for (size_t i = 0; i < count; ++i) {
        if (content.compare(i * kBufferBytes, kBufferBytes,
                            stampedBuffer(static_cast<uint32_t>(i))) != 0) {
            return -1;
        }
    }
    return static_cast<long>(count);
}

using Lifecycle = RootTest;

// ---- Exit ----

std::atomic<uint32_t> gBuffersReturned{0};

// The process exits (main returns) while a thread writes: no run may crash, and every buffer
// whose call returned before the exit began is in the file, whole and in order.
TEST_F(Lifecycle, ExitWhileAThreadWritesKeepsEveryReturnedBuffer) {
    for (int run = 0; run < 20; ++run) {
        resetRoot();
        const ChildOutcome outcome = runChild([](int reportFd) {
            std::thread([] {
                for (uint32_t i = 0;; ++i) {
                    forcedWrite("race", stampedBuffer(i));
                    gBuffersReturned.store(i + 1);
                }
            }).detach();
            // The first buffer makes the file, which an emulator or a loaded machine may take
            // longer than a whole run for: the exit comes once writing is under way.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (gBuffersReturned.load() == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(milliseconds(1));
            }
            std::this_thread::sleep_for(milliseconds(20));
            writeReport(reportFd, std::to_string(gBuffersReturned.load()));
            exit(0);
            return 0;
        });
        ASSERT_TRUE(outcome.exitedWith(0)) << "run " << run << ": " << outcome.describe();
        const long returned = atol(outcome.report.c_str());
        const long kept = stampedBuffersIn(readFile(forcedPath("race")));
        ASSERT_GE(kept, returned) << "run " << run << " (-1: a buffer torn or out of order)";
        ASSERT_GT(returned, 0) << "run " << run;
    }
}

// ---- Fork ----

// A child forked while another thread is inside the library can use every entry point.
TEST_F(Lifecycle, ForkWhileAThreadWritesLeavesTheChildEveryEntryPoint) {
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            forcedWrite("busy", stampedBuffer(i));
            orv_pcm_set_dumpstate(i % 2 == 0 ? PCM_DUMP_CMD_ALL_ON : PCM_DUMP_CMD_ALL_OFF);
            orv_audio_log("Busy", "buffer %u", i);
        }
    });
    for (int run = 0; run < 20; ++run) {
        const ChildOutcome outcome = runChild(
                [](int) {
                    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
                    forcedWrite("child", "c");
                    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
                    orv_rec_pcm_dump("mic", "m", 1, PCM_DUMP_POINT_PROXY);
                    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
                    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
                    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
                    orv_audio_log("Child", "line");
                    orv_set_google_resampler_enabled(true);
                    return orv_pcm_get_dumpstate("hal") == 1 ? 0 : 1;
                },
                std::chrono::seconds(10));
        ASSERT_TRUE(outcome.exitedWith(0)) << "run " << run << ": " << outcome.describe();
    }
    stop.store(true);
    busy.join();
}

// A child that ends with exit() writes none of the parent's bytes again (forked without
// flushing any of the library's streams first, as a host would).
TEST_F(Lifecycle, ForkedChildThatExitsWritesNoByteTwice) {
    forcedWrite("s", "A");
    const ChildOutcome outcome = runChild([](int) -> int { exit(0); });
    ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe();
    forcedWrite("s", "B");
    forcedStop("s");
    EXPECT_EQ("AB", readFile(forcedPath("s")));
}

// ---- Unload ----

// Cycles of dlopen, write and dlclose in a process that does not link the library: no descriptor
// is left behind, and the file holds every cycle's bytes in order, none written over.
TEST_F(Lifecycle, UnloadCyclesLeakNothingAndKeepEveryCycle) {
    const std::string command = std::string(ORV_UNLOAD_PROBE) + " " + ORV_LIBRARY_FILE + " 20";
    FILE* probe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, probe);
    char line[256] = {};
    const bool read = fgets(line, sizeof(line), probe) != nullptr;
    ASSERT_EQ(0, pclose(probe));
    ASSERT_TRUE(read);
    int before = -1;
    int after = -1;
    ASSERT_EQ(2, sscanf(line, "%d %d", &before, &after)) << line;
    EXPECT_EQ(before, after) << "descriptors open before and after the cycles";
    std::string expected;
    for (int cycle = 0; cycle < 20; ++cycle) expected += "cycle " + std::to_string(cycle) + ";";
    EXPECT_EQ(expected, readFile(forcedPath("unload")));
}

// ---- Descriptors ----

struct DescriptorCase {
    const char* name;
    rlim_t limit;
    rlim_t spare;     // descriptors that must stay free for the host
    long openAtMost;  // dump files
    int holesBelow;   // 0, or: the host opens descriptors up to this one and closes every other
    bool hideProc;    // /proc hidden (by an empty tmpfs in a mount namespace; needs root)
};
class DumpDescriptors : public RootTest, public ::testing::WithParamInterface<DescriptorCase> {};

// 300 streams dumped under a descriptor limit: the host can still open its reserve, and no more
// than the bound of dump files is ever open. With holes in the host's table, the descriptors it
// holds above them count as much as those below. Without /proc, the lowest free descriptor
// stands for the count (right for a table without holes).
TEST_P(DumpDescriptors, LeaveTheHostItsReserve) {
    const DescriptorCase c = GetParam();
    if (c.hideProc && geteuid() != 0) GTEST_SKIP() << "needs root to hide /proc";
    const ChildOutcome outcome = runChild([&c](int reportFd) {
        if (c.hideProc && (unshare(CLONE_NEWNS) != 0 ||
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                           mount("orv-test", "/proc", "tmpfs", 0, nullptr) != 0)) {
            return 6;
        }
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_max < c.limit) return 3;
        limit.rlim_cur = c.limit;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 4;
        std::vector<int> hostFiles;
        while (c.holesBelow > 0) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) return 5;
            hostFiles.push_back(fd);
            if (fd >= c.holesBelow - 1) break;
        }
        for (const int fd : hostFiles) {
            if (fd % 2 == 0) close(fd);
        }
        for (int i = 0; i < 300; ++i) forcedWrite(("s" + std::to_string(i)).c_str(), "x");
        // Nothing is closed: every dump file made is open.
        const size_t dumpFiles = c.hideProc ? listDir(dumpDir()).size()
                                            : orv_probe::openFilesUnder(dumpDir()).size();
        rlim_t hostOpened = 0;
        while (hostOpened < c.spare && open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) ++hostOpened;
        writeReport(reportFd, std::to_string(dumpFiles) + " " + std::to_string(hostOpened));
        return 0;
    });
    ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe();
    std::istringstream report(outcome.report);
    long dumpFiles = -1;
    long hostOpened = -1;
    report >> dumpFiles >> hostOpened;
    EXPECT_GT(dumpFiles, 0);
    EXPECT_LE(dumpFiles, c.openAtMost);
    EXPECT_EQ(static_cast<long>(c.spare), hostOpened);
}

const DescriptorCase kDescriptorCases[] = {
        {"Limit100KeepsAtLeast32", 100, 32, 100 - 32, 0, false},
        {"Limit256KeepsAQuarter", 256, 64, ORV_MAX_OPEN_DUMP_FILES, 0, false},
        {"Limit4096StopsAtTheBound", 4096, 1024, ORV_MAX_OPEN_DUMP_FILES, 0, false},
        // The odd ones of 3..89 stay open: at most 100 - 32 - 44 dump files.
        {"Limit100WithHolesKeepsAtLeast32", 100, 32, 100 - 32 - 44, 90, false},
        // The odd ones of 3..239: at most 256 - 64 - 119.
        {"Limit256WithHolesKeepsAQuarter", 256, 64, 256 - 64 - 119, 240, false},
        {"Limit100WithoutProcKeepsAtLeast32", 100, 32, 100 - 32, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpDescriptors, ::testing::ValuesIn(kDescriptorCases), CaseName());

// The bound exactly: the stream after the last one that fits fails to open, and closing one
// makes room again.
TEST_F(Lifecycle, OpenDumpFilesStopAtTheBound) {
    for (int i = 0; i < ORV_MAX_OPEN_DUMP_FILES; ++i) {
        forcedWrite(("s" + std::to_string(i)).c_str(), "x");
    }
    EXPECT_EQ(static_cast<size_t>(ORV_MAX_OPEN_DUMP_FILES),
              orv_probe::openFilesUnder(dumpDir()).size());
    mLog.clear();
    forcedWrite("one-too-many", "x");
    EXPECT_FALSE(exists(forcedPath("one-too-many")));
    ASSERT_EQ(1u, mLog.messages("OrvPcmDump").size());
    EXPECT_NE(std::string::npos, mLog.messages("OrvPcmDump")[0].find("could not open fileName"));
    forcedStop("s0");
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);  // ends the latch
    forcedWrite("one-too-many", "y");
    EXPECT_EQ("y", readFile(forcedPath("one-too-many")));
}

// ---- Disk full ----

// 24-bit stereo (6-byte frames) into a file that may grow to 64 KiB only, then room made: the
// file stays a whole number of frames, and every frame after the gap is where it belongs.
TEST_F(Lifecycle, FullDiskKeepsTheFileFrameAligned) {
    constexpr size_t kFrameBytes = 6;
    constexpr size_t kFramesPerBuffer = 320;  // 10 ms... at 32 kHz
    const ChildOutcome outcome = runChild([](int) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        const struct rlimit unlimited = limit;
        limit.rlim_cur = 64 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        uint32_t frame = 0;
        for (int buffer = 0; buffer < 100; ++buffer) {
            if (buffer == 50 && setrlimit(RLIMIT_FSIZE, &unlimited) != 0) return 4;
            std::string bytes;
            for (size_t i = 0; i < kFramesPerBuffer; ++i, ++frame) {
                const uint32_t right = ~frame;
                bytes.append(reinterpret_cast<const char*>(&frame), 3);
                bytes.append(reinterpret_cast<const char*>(&right), 3);
            }
            orv_pcm_writec(bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_USE_PLAYBACK,
                           PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE,
                           PCM_DUMP_FORMAT_PCM_24_BIT_PACKED, 32000, 2, "full");
        }
        return 0;
    });
    ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe();
    const std::string content = readFile(dumpDir() + "/playback_hal_full_32000hz_24bit_2ch.pcm");
    ASSERT_EQ(0u, content.size() % kFrameBytes);
    // Buffers 0..33 fitted (34 * 1920 = 65,280 bytes), 34..49 were lost, 50..99 came through.
    ASSERT_EQ((34 + 50) * kFramesPerBuffer * kFrameBytes, content.size());
    for (size_t at = 0; at < content.size(); at += kFrameBytes) {
        uint32_t left = 0;
        uint32_t right = 0;
        memcpy(&left, &content[at], 3);
        memcpy(&right, &content[at + 3], 3);
        const size_t index = at / kFrameBytes;
        const uint32_t expected = static_cast<uint32_t>(
                index < 34 * kFramesPerBuffer ? index : index + 16 * kFramesPerBuffer);
        ASSERT_EQ(expected & 0xffffff, left) << "frame " << index;
        ASSERT_EQ(~expected & 0xffffff, right) << "frame " << index;
    }
}

// ---- Two commands at once ----

// Commands 13 and 14 from two threads: the AP-call dumper's copy of the main dumper's state ends
// as the state the main dumper was left in, so an AP-call dump starts exactly when no point is on.
TEST_F(Lifecycle, TwoCommandsAtOnceLeaveTheAPCallCopyInStep) {
    int disagreements = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        // Both threads spin until the other is there too, so that the commands meet.
        std::atomic<int> ready{0};
        auto command = [&ready](int32_t number) {
            return [&ready, number] {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                orv_pcm_set_dumpstate(number);
            };
        };
        std::thread off(command(PCM_DUMP_CMD_ALL_OFF));
        std::thread on(command(PCM_DUMP_CMD_ALL_ON));
        off.join();
        on.join();
        const bool mainOn = orv_pcm_get_dumpstate("hal") == 1;
        orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
        pthread_mutex_lock(&ap_call_dump_mutex);
        const bool started = gAPCallPcmDump.getAPDumpState();
        pthread_mutex_unlock(&ap_call_dump_mutex);
        orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
        if (started == mainOn) ++disagreements;
    }
    EXPECT_EQ(0, disagreements) << "of 2000 trials";
}

// ---- The audio log ----

std::vector<std::string> audioLogLines() {
    std::vector<std::string> lines;
    for (const std::string& name : listDir(audioLogDir())) {
        std::istringstream content(readFile(audioLogDir() + "/" + name));
        for (std::string line; std::getline(content, line);) lines.push_back(line);
    }
    return lines;
}

// Every line logged before a crash is in the file: none waits in a buffer.
TEST_F(Lifecycle, AudioLogLinesSurviveACrash) {
    const ChildOutcome outcome = runChild([](int) {
        signal(SIGABRT, SIG_DFL);
        for (int i = 0; i < 40; ++i) orv_audio_log("Crash", "line %d", i);
        abort();
        return 0;
    });
    ASSERT_EQ(SIGABRT, outcome.signal) << outcome.describe();
    const std::vector<std::string> lines = audioLogLines();
    ASSERT_EQ(40u, lines.size());
    EXPECT_NE(std::string::npos, lines.back().find("  Crash: line 39"));
}

// Two processes started together share the file of their second: no line is torn or merged.
TEST_F(Lifecycle, TwoProcessesLinesNeverTear) {
    constexpr int kLines = 3000;
    int start[2];
    ASSERT_EQ(0, pipe(start));
    auto logger = [&start](int process) {
        return [&start, process](int) {
            close(start[1]);
            char go;
            if (read(start[0], &go, 1) != 1) return 3;
            for (int i = 0; i < kLines; ++i) {
                orv_audio_log("Proc", "process %d line %d %s", process, i,
                              std::string(100, static_cast<char>('a' + process)).c_str());
            }
            return 0;
        };
    };
    std::vector<std::thread> children;
    std::vector<ChildOutcome> outcomes(2);
    for (int process = 0; process < 2; ++process) {
        children.emplace_back([&, process] { outcomes[process] = runChild(logger(process)); });
    }
    std::this_thread::sleep_for(milliseconds(100));
    close(start[0]);
    ASSERT_EQ(2, write(start[1], "gg", 2));
    close(start[1]);
    for (std::thread& child : children) child.join();
    for (const ChildOutcome& outcome : outcomes) ASSERT_TRUE(outcome.exitedWith(0));

    std::set<std::string> seen;
    for (const std::string& line : audioLogLines()) {
        const size_t at = line.find("  Proc: process ");
        ASSERT_NE(std::string::npos, at) << "not a line: " << line.substr(0, 200);
        int process = -1;
        int number = -1;
        char rest[128] = {};
        ASSERT_EQ(3, sscanf(line.c_str() + at, "  Proc: process %d line %d %127s", &process,
                            &number, rest))
                << line.substr(0, 200);
        ASSERT_EQ(std::string(100, static_cast<char>('a' + process)).substr(0, 100),
                  std::string(rest))
                << line.substr(0, 200);
        seen.insert(std::to_string(process) + ":" + std::to_string(number));
    }
    EXPECT_EQ(2u * kLines, seen.size());
}

// A newline or another control character in the tag or the text cannot forge a line.
TEST_F(Lifecycle, ControlCharactersInALogLineAreEscaped) {
    orv_audio_log("Ta\ng", "one\ntwo\r\tthree\x1b[31m%s", "\x7f");
    const std::vector<std::string> lines = audioLogLines();
    ASSERT_EQ(1u, lines.size());
    const std::string expected = "  Ta\\ng: one\\ntwo\\r\\tthree\\x1b[31m\\x7f";
    ASSERT_GE(lines[0].size(), expected.size());
    EXPECT_EQ(expected, lines[0].substr(lines[0].size() - expected.size()));
}

}  // namespace
