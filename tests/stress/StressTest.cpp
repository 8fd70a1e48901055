// Sixteen threads drive every entry point at once with a seeded random mix of writes, stops,
// commands, record and AP-call dumps, audio log lines and resampler switches. A watchdog turns a
// deadlock into a failure. Afterwards the open files must be consistent with the tables' rules,
// every file must carry its mode, and the streams that one thread owns alone must hold every byte
// written to them, in order, each call's bytes together.

#include <OrvCoreUtils.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FsProbe.h"
#include "SystemLog.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;

constexpr int kThreadCount = 16;
constexpr int kOperationsPerThread = 1500;
constexpr uint64_t kSeed = 0x5eed0a7d1e5ull;
// Threads stop issuing operations after this, so that a slow sanitizer build stays bounded;
// the checks hold for whatever was done.
constexpr auto kOperationTimeCap = std::chrono::seconds(40);
// Far above any honest run: reaching it means a thread is stuck.
constexpr auto kWatchdogLimit = std::chrono::seconds(100);
constexpr int kOwnedStreamsPerThread = 2;
constexpr uint32_t kMaxPayloadBytes = 1536;

// SplitMix64: the same sequence on every platform and standard library.
class Random {
  public:
    explicit Random(uint64_t seed) : mState(seed) {}
    uint64_t next() {
        uint64_t z = (mState += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }
    bool chance(uint32_t percent) { return below(100) < percent; }

  private:
    uint64_t mState;
};

// ---- Log lines: counted as they come, not stored ----

std::atomic<long> gGoogleLines{0};
std::atomic<long> gOrvLines{0};
std::atomic<long> gBaseDirOpenFailures{0};
std::atomic<long> gMakeDirFailures{0};
std::atomic<long> gRecordStarts{0};
std::atomic<long> gAPCallStarts{0};
std::atomic<long> gFilesOpened{0};

void countLine(int /*priority*/, const char* /*tag*/, const char* message) {
    const char* text = message != nullptr ? message : "";
    if (strcmp(text, "use google resampler") == 0) ++gGoogleLines;
    if (strcmp(text, "use orv resampler") == 0) ++gOrvLines;
    if (strstr(text, "is failed") != nullptr) ++gMakeDirFailures;
    if (strncmp(text, "setRecDumpState enable", 22) == 0) ++gRecordStarts;
    if (strncmp(text, "setAPDumpState() enable", 23) == 0) ++gAPCallStarts;
    if (strncmp(text, "create fileName", 15) == 0) ++gFilesOpened;
    static const std::string kBaseFailure = "could not open fileName " + dumpDir() + "/";
    if (strncmp(text, kBaseFailure.c_str(), kBaseFailure.size()) == 0 &&
        strchr(text + kBaseFailure.size(), '/') == nullptr) {
        ++gBaseDirOpenFailures;  // a file directly in the dump directory would not open
    }
}

// ---- The shared pool of streams that any thread writes and stops ----

struct Stream {
    PcmDumpUse use;
    PcmDumpPoint point;
    int32_t format;
    int32_t sampleRate;
    int32_t channelCount;
    const char* label;
};

const char* const kLabels[] = {"mix", "dl", "ul", "voice", "", nullptr};
const int32_t kFormats[] = {0, 1, 2, 3, 4, 5, 6, PCM_DUMP_FORMAT_DSD, 7};
const char* const kRecordNames[] = {"rec_main", "rec_aux", "rec_voice", "rec_echo"};
const char* const kPointNames[] = {"proxy", "track", "resampler", "effects", "thread", "hal", "x"};

std::vector<Stream> makeStreamPool(uint64_t seed) {
    Random random(seed);
    std::vector<Stream> pool;
    for (int i = 0; i < 40; ++i) {
        const int32_t rates[] = {0, 8000, 48000};
        pool.push_back({static_cast<PcmDumpUse>(random.below(4)),
                        static_cast<PcmDumpPoint>(random.below(6)),
                        kFormats[random.below(sizeof(kFormats) / sizeof(kFormats[0]))],
                        rates[random.below(3)], static_cast<int32_t>(random.below(3)),
                        kLabels[random.below(sizeof(kLabels) / sizeof(kLabels[0]))]});
    }
    return pool;
}

// ---- Streams owned by one thread ----
//
// At a negative point, so that no point-off command, record start or stop by use and point of
// the mix closes them; with labels no other stream uses, so that no stop by name reaches them.
// Forced, since no switch exists for a negative point. Stream 0 is written unchanged; stream 1
// is format 4, packed from the low or the high bytes as each call's flags say.

struct OwnedStream {
    std::string label;
    PcmDumpUse use;
    PcmDumpPoint point;
    int32_t format;
    std::string expected;             // what the file must hold
    std::vector<size_t> callOffsets;  // where each call's bytes start in it
};

OwnedStream makeOwnedStream(int thread, int index) {
    OwnedStream owned;
    owned.label = "own_t" + std::to_string(thread) + "_s" + std::to_string(index);
    owned.use = static_cast<PcmDumpUse>(thread % 4);
    owned.point = static_cast<PcmDumpPoint>(-1 - thread % 3);
    owned.format = index == 0 ? 1 : PCM_DUMP_FORMAT_PCM_8_24_BIT;
    return owned;
}

std::string ownedFileName(const OwnedStream& owned) {
    // A negative point leaves out use and point; rate 48000 and 2 channels are always given.
    return "_" + owned.label + "_48000hz_" + (owned.format == 1 ? "16bit" : "24bit") + "_2ch.pcm";
}

// A call's bytes: a header (magic, thread, stream, sequence number, total length) and a payload
// that depends on all of them, so that a misplaced or torn call shows.
std::string ownedCallBytes(int thread, int stream, uint32_t sequence, uint32_t length) {
    std::string bytes(length, '\0');
    const uint32_t header[] = {0x5354524fu, static_cast<uint32_t>(thread),
                               static_cast<uint32_t>(stream), sequence, length};
    memcpy(&bytes[0], header, sizeof(header));
    for (uint32_t i = sizeof(header); i < length; ++i) {
        bytes[i] = static_cast<char>((sequence * 31 + i * 7 + thread) & 0xff);
    }
    return bytes;
}

// The file's bytes for one call, as the dumper's packing makes them.
std::string packedAsWritten(const std::string& bytes, int32_t format, bool highBytes) {
    if (format != PCM_DUMP_FORMAT_PCM_8_24_BIT) return bytes;
    std::string packed;
    for (size_t offset = highBytes ? 1 : 0; offset + 3 <= bytes.size(); offset += 4) {
        packed.append(bytes, offset, 3);
    }
    return packed;
}

// "MM-DD hh:mm:ss.mmm 00000 00000 D  Stress: t<thread> n<number>", nothing more or less.
bool parseLogLine(const std::string& line, int& thread, long& number) {
    static const std::string kShape = "00-00 00:00:00.000 00000 00000 D  Stress: t";
    if (line.size() <= kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (i < 18 ? (kShape[i] == '0' ? !digit : line[i] != kShape[i]) : line[i] != kShape[i]) {
            return false;
        }
    }
    char tail = 0;
    return sscanf(line.c_str() + kShape.size(), "%d n%ld%c", &thread, &number, &tail) == 2 &&
           line.find(' ', kShape.size()) == line.rfind(' ');
}

// ---- The run ----

struct MixOptions {
    bool deleteCommands;  // command 12 (which deletes the owned streams' files) in the mix
};

struct ThreadResult {
    long operations = 0;
    long audioLogCalls = 0;
    long googleCalls = 0;
    long orvCalls = 0;
    std::vector<OwnedStream> owned;
};

const int32_t kCommandsWithoutDelete[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                          11, 13, 14, 15, 17, 23, 24, -1, 99, 20};
const int32_t kCommandsWithDelete[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12, 12, 13, 14, 15, 17, 23, 24, -1, 99, 20};

class Worker {
  public:
    Worker(int thread, const std::vector<Stream>& pool, MixOptions options,
           std::chrono::steady_clock::time_point deadline)
        : mThread(thread),
          mPool(pool),
          mOptions(options),
          mDeadline(deadline),
          mRandom(kSeed + 0x9e37u * static_cast<uint64_t>(thread + 1)) {
        for (int i = 0; i < kOwnedStreamsPerThread; ++i) {
            mResult.owned.push_back(makeOwnedStream(thread, i));
        }
    }

    void run() {
        for (int i = 0; i < kOperationsPerThread; ++i) {
            if (std::chrono::steady_clock::now() >= mDeadline) break;
            step();
            ++mResult.operations;
        }
    }

    ThreadResult& result() { return mResult; }

  private:
    void fillPayload(uint32_t bytes) {
        mPayload.resize(bytes);
        for (uint32_t i = 0; i < bytes; ++i) mPayload[i] = static_cast<char>(mRandom.next());
    }
    uint32_t payloadBytes() { return mRandom.below(kMaxPayloadBytes + 1); }
    int32_t randomFlags() {
        int32_t flags = 0;
        if (mRandom.chance(50)) flags |= PCM_DUMP_FLAG_FORCE;
        if (mRandom.chance(50)) flags |= PCM_DUMP_FLAG_PACK_HIGH_BYTES;
        if (mRandom.chance(10)) flags |= 0x2 | 0x10;  // bits without meaning
        return flags;
    }
    const Stream& pick() { return mPool[mRandom.below(static_cast<uint32_t>(mPool.size()))]; }
    PcmDumpPoint randomPoint() { return static_cast<PcmDumpPoint>(mRandom.below(6)); }

    void writeOwned() {
        const int stream = static_cast<int>(mRandom.below(kOwnedStreamsPerThread));
        OwnedStream& owned = mResult.owned[stream];
        const uint32_t sequence = static_cast<uint32_t>(owned.callOffsets.size());
        const uint32_t length = 20 + mRandom.below(kMaxPayloadBytes);
        const std::string bytes = ownedCallBytes(mThread, stream, sequence, length);
        const bool highBytes = mRandom.chance(50);
        const int32_t flags = PCM_DUMP_FLAG_FORCE | (highBytes ? PCM_DUMP_FLAG_PACK_HIGH_BYTES : 0);
        owned.callOffsets.push_back(owned.expected.size());
        owned.expected += packedAsWritten(bytes, owned.format, highBytes);
        if (mRandom.chance(50)) {
            orv_pcm_writec(bytes.data(), length, owned.use, owned.point, flags, owned.format, 48000,
                           2, owned.label.c_str());
        } else {
            orv_pcm_write(bytes.data(), length, owned.use, owned.point, flags, owned.format, 48000,
                          2, "%s", owned.label.c_str());
        }
    }

    void command() {
        if (mOptions.deleteCommands) {
            orv_pcm_set_dumpstate(kCommandsWithDelete[mRandom.below(
                    sizeof(kCommandsWithDelete) / sizeof(kCommandsWithDelete[0]))]);
        } else {
            orv_pcm_set_dumpstate(kCommandsWithoutDelete[mRandom.below(
                    sizeof(kCommandsWithoutDelete) / sizeof(kCommandsWithoutDelete[0]))]);
        }
    }

    void step() {
        const uint32_t roll = mRandom.below(100);
        if (roll < 22) {  // a pool stream, ready label
            const Stream& s = pick();
            fillPayload(payloadBytes());
            orv_pcm_writec(mPayload.data(), static_cast<uint32_t>(mPayload.size()), s.use, s.point,
                           randomFlags(), s.format, s.sampleRate, s.channelCount, s.label);
        } else if (roll < 30) {  // a pool stream, formatted label
            const Stream& s = pick();
            fillPayload(payloadBytes());
            orv_pcm_write(mPayload.data(), static_cast<uint32_t>(mPayload.size()), s.use, s.point,
                          randomFlags(), s.format, s.sampleRate, s.channelCount, "%s%d", "fmt",
                          static_cast<int>(mRandom.below(3)));
        } else if (roll < 34) {
            fillPayload(payloadBytes());
            orv_pcm_dump(kLabels[mRandom.below(4)], mPayload.data(),
                         static_cast<uint32_t>(mPayload.size()), randomPoint());
        } else if (roll < 44) {
            fillPayload(payloadBytes());
            orv_rec_pcm_dump(kRecordNames[mRandom.below(4)], mPayload.data(),
                             static_cast<uint32_t>(mPayload.size()), randomPoint());
        } else if (roll < 62) {
            writeOwned();
        } else if (roll < 65) {  // stop by name
            const Stream& s = pick();
            orv_pcm_stopc(s.use, s.point, 0, s.format, s.sampleRate, s.channelCount, s.label);
        } else if (roll < 66) {
            const Stream& s = pick();
            orv_pcm_stop(s.use, s.point, 0, s.format, s.sampleRate, s.channelCount, "%s%d", "fmt",
                         static_cast<int>(mRandom.below(3)));
        } else if (roll < 67) {
            orv_pcm_dump_stop(kLabels[mRandom.below(4)], randomPoint());
        } else if (roll < 70) {  // stop by use and point
            orv_pcm_stopc(static_cast<PcmDumpUse>(mRandom.below(4)), randomPoint(),
                          PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0, 0, nullptr);
        } else if (roll < 76) {
            command();
        } else if (roll < 78) {
            orv_pcm_get_dumpstate(kPointNames[mRandom.below(7)]);
        } else if (roll < 81) {
            orv_rec_pcm_set_dumpstate(static_cast<int32_t>(mRandom.below(4)), randomPoint());
        } else if (roll < 84) {
            orv_ap_call_pcm_set_dumpstate(static_cast<int32_t>(mRandom.below(4)), randomPoint());
        } else if (roll < 92) {
            orv_audio_log("Stress", "t%d n%ld", mThread, mResult.audioLogCalls);
            ++mResult.audioLogCalls;
        } else if (roll < 93) {
            orv_audio_dumpstate_init();
        } else {
            const bool google = mRandom.chance(50);
            orv_set_google_resampler_enabled(google);
            ++(google ? mResult.googleCalls : mResult.orvCalls);
            orv_is_google_resampler_enabled();
        }
    }

    const int mThread;
    const std::vector<Stream>& mPool;
    const MixOptions mOptions;
    const std::chrono::steady_clock::time_point mDeadline;
    Random mRandom;
    std::string mPayload;
    ThreadResult mResult;
};

// Fails the test process when the workers have not finished in time, rather than hanging.
class Watchdog {
  public:
    Watchdog(std::chrono::seconds limit, const std::atomic<int>& finished)
        : mThread([this, limit, &finished] {
              std::unique_lock<std::mutex> hold(mLock);
              if (!mWake.wait_for(hold, limit, [this] { return mDone; })) {
                  fprintf(stderr,
                          "stress watchdog: %d of %d threads finished after %lld s; a deadlock "
                          "is likely\n",
                          finished.load(), kThreadCount, static_cast<long long>(limit.count()));
                  fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mDone = true;
        }
        mWake.notify_all();
        mThread.join();
    }

  private:
    std::mutex mLock;
    std::condition_variable mWake;
    bool mDone = false;
    std::thread mThread;
};

class Stress : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRoot();
        setLogSink(countLine);
    }
    void TearDown() override { setLogSink(nullptr); }

    // Runs the sixteen workers; returns their results.
    std::vector<ThreadResult> runMix(MixOptions options) {
        const std::vector<Stream> pool = makeStreamPool(kSeed);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Worker>> workers;
        for (int t = 0; t < kThreadCount; ++t) {
            workers.push_back(
                    std::make_unique<Worker>(t, pool, options, start + kOperationTimeCap));
        }
        std::atomic<int> finished{0};
        {
            Watchdog watchdog(kWatchdogLimit, finished);
            std::vector<std::thread> threads;
            for (auto& worker : workers) {
                threads.emplace_back([&worker, &finished] {
                    worker->run();
                    ++finished;
                });
            }
            for (std::thread& thread : threads) thread.join();
        }
        const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<ThreadResult> results;
        long operations = 0;
        for (auto& worker : workers) {
            operations += worker->result().operations;
            results.push_back(std::move(worker->result()));
        }
        printf("stress: %d threads, %ld operations in %.2f s (seed %#llx); %ld files opened, "
               "%ld record and %ld AP-call dump starts\n",
               kThreadCount, operations, seconds, static_cast<unsigned long long>(kSeed),
               gFilesOpened.load(), gRecordStarts.load(), gAPCallStarts.load());
        RecordProperty("operations", static_cast<int>(operations));
        return results;
    }

    // Open dump files while the tables hold entries: each names a distinct, existing regular
    // file inside the dump directory tree (unique names, every entry's stream open on its file).
    // Beside them, at most the running record and AP-call dumps' directories are held (possibly
    // removed by a command meanwhile).
    void expectOpenFilesConsistent() {
        std::set<std::string> seen;
        int heldDirectories = 0;
        for (const orv_probe::OpenFile& open : orv_probe::openFilesUnder(root() + "/data/")) {
            if (orv_probe::isWithin(open.target, audioLogDir())) continue;
            EXPECT_TRUE(orv_probe::isWithin(open.target, dumpDir())) << open.target;
            struct stat opened;
            if (fstat(open.fd, &opened) == 0 && S_ISDIR(opened.st_mode)) {
                ++heldDirectories;
                continue;
            }
            EXPECT_TRUE(seen.insert(open.target).second) << "opened twice: " << open.target;
            struct stat status;
            EXPECT_TRUE(lstat(open.target.c_str(), &status) == 0 && S_ISREG(status.st_mode))
                    << "open but gone: " << open.target;
        }
        EXPECT_LE(heldDirectories, 2);
    }

    // Ends every dump and closes every file the mix can have opened.
    void closeEverything(const std::vector<ThreadResult>& results) {
        orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
        orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
        for (const ThreadResult& result : results) {
            for (const OwnedStream& owned : result.owned) {
                orv_pcm_stopc(owned.use, owned.point, 0, owned.format, 48000, 2,
                              owned.label.c_str());
            }
        }
    }

    // Nothing but the audio log may stay open once everything is closed.
    void expectNothingLeftOpen() {
        for (const orv_probe::OpenFile& open : orv_probe::openFilesUnder(root() + "/data/")) {
            EXPECT_TRUE(orv_probe::isWithin(open.target, audioLogDir()))
                    << "still open: " << open.target;
        }
    }

    // Directories 0777, dump files 0666, markers 0775; nothing else, and no link.
    void expectModesOnDisk() {
        for (const orv_probe::TreeEntry& entry : orv_probe::walkTree(dumpDir())) {
            const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
            if (entry.type == S_IFDIR) {
                EXPECT_EQ(0777, entry.perms) << entry.path;
            } else if (entry.type == S_IFREG && name.rfind("timestamp_", 0) == 0) {
                EXPECT_EQ(0775, entry.perms) << entry.path;
            } else {
                EXPECT_EQ(static_cast<mode_t>(S_IFREG), entry.type) << entry.path;
                EXPECT_EQ(".pcm", name.substr(name.size() - std::min<size_t>(4, name.size())))
                        << entry.path;
                EXPECT_EQ(0666, entry.perms) << entry.path;
            }
        }
    }

    void expectOwnedStreamsComplete(const std::vector<ThreadResult>& results) {
        for (const ThreadResult& result : results) {
            for (const OwnedStream& owned : result.owned) {
                const std::string path = dumpDir() + "/" + ownedFileName(owned);
                const std::string actual = readFile(path);
                if (actual == owned.expected) continue;
                size_t differs = 0;
                while (differs < actual.size() && differs < owned.expected.size() &&
                       actual[differs] == owned.expected[differs]) {
                    ++differs;
                }
                size_t call = 0;
                while (call + 1 < owned.callOffsets.size() &&
                       owned.callOffsets[call + 1] <= differs) {
                    ++call;
                }
                ADD_FAILURE() << path << ": " << actual.size() << " bytes, expected "
                              << owned.expected.size() << "; first difference at byte " << differs
                              << ", in call " << call << " of " << owned.callOffsets.size();
            }
        }
    }

    // One file, every line well formed, each thread's lines all there and in its call order.
    void expectAudioLogComplete(const std::vector<ThreadResult>& results) {
        const std::vector<std::string> logs = listDir(audioLogDir());
        long calls = 0;
        for (const ThreadResult& result : results) calls += result.audioLogCalls;
        if (calls == 0) return;
        ASSERT_EQ(1u, logs.size());
        const std::string content = readFile(audioLogDir() + "/" + logs[0]);
        std::map<int, long> nextOfThread;
        long lines = 0;
        size_t begin = 0;
        for (size_t end; (end = content.find('\n', begin)) != std::string::npos; begin = end + 1) {
            const std::string line = content.substr(begin, end - begin);
            int thread = -1;
            long number = -1;
            ASSERT_TRUE(parseLogLine(line, thread, number)) << "line " << lines << ": " << line;
            EXPECT_EQ(nextOfThread[thread], number) << "line " << lines;
            nextOfThread[thread] = number + 1;
            ++lines;
        }
        EXPECT_EQ(content.size(), begin) << "a cut last line";
        EXPECT_EQ(calls, lines);
    }

    void expectResamplerLines(const std::vector<ThreadResult>& results) {
        long google = 0, orv = 0;
        for (const ThreadResult& result : results) {
            google += result.googleCalls;
            orv += result.orvCalls;
        }
        EXPECT_EQ(google, gGoogleLines.load());
        EXPECT_EQ(orv, gOrvLines.load());
    }
};

TEST_F(Stress, MixedLoadKeepsOwnedStreamsIntact) {
    const std::vector<ThreadResult> results = runMix({false});
    expectOpenFilesConsistent();
    closeEverything(results);
    expectNothingLeftOpen();
    expectModesOnDisk();
    expectOwnedStreamsComplete(results);
    expectAudioLogComplete(results);
    expectResamplerLines(results);
    // The dump directory was there all along: no open in it failed, so the latch never ended
    // any owned stream's writes.
    EXPECT_EQ(0, gBaseDirOpenFailures.load());
    EXPECT_EQ(0, gMakeDirFailures.load());
}

TEST_F(Stress, MixWithDeletionKeepsFilesConsistent) {
    const std::vector<ThreadResult> results = runMix({true});
    expectOpenFilesConsistent();
    closeEverything(results);
    expectNothingLeftOpen();
    expectModesOnDisk();
    expectAudioLogComplete(results);
    expectResamplerLines(results);
    EXPECT_EQ(0, gMakeDirFailures.load());
}

}  // namespace
