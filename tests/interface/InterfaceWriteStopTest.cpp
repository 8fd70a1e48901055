// The write and stop entry points against the process-wide dumpers: names, record routing,
// stops in both dumpers, null arguments and concurrent writers.
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include <OrvCoreUtils.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "InterfaceTestSupport.h"
#include "TestSupport.h"

namespace orv_test {
namespace {

// Sixteen distinct bytes, so a lost, repeated or reordered byte changes the text read back. The
// length is also a whole number of 4-byte samples, which the packing test needs.
const std::string kBytes = "0123456789abcdef";

const void* data() {
    return kBytes.data();
}
uint32_t size() {
    return static_cast<uint32_t>(kBytes.size());
}

// One way to write a stream, paired with the stop that has to build the same file name. The calls
// are lambdas, so that each row can use its own entry point and variadic arguments and runs them
// only inside the test.
struct NamingCase {
    const char* name;
    int commandFirst;  // a dump-state command sent before the write, or -1
    std::function<void()> write;
    std::function<void()> stop;
    const char* expected;  // base name in the dump directory
};

class InterfaceNaming : public RootTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(InterfaceNaming, WritesNamedFileAndItsStopClosesIt) {
    // Rows with -1 write with PCM_DUMP_FLAG_FORCE and need no command; the others depend on their
    // point being switched on first.
    if (GetParam().commandFirst >= 0) orv_pcm_set_dumpstate(GetParam().commandFirst);
    GetParam().write();
    // Compares the whole directory listing, so an extra file or a differently spelled name fails
    // too.
    EXPECT_EQ(std::vector<std::string>{std::string(GetParam().expected) + ".pcm"},
              listDir(dumpDir()));
    GetParam().stop();
    // Closed by its stop, with the whole buffer in the file.
    EXPECT_EQ(kBytes, readFile(pcmPath(GetParam().expected)));
}

const NamingCase kNamingCases[] = {
        {"WriteNullFormatKeepsSeparator", -1,
         [] {
             // A null format acts like an empty label here: its separator stays, which gives the
             // double underscore in playback_track__48000hz. In orv_pcm_writec() null drops the
             // separator, so the two forms name different files.
             orv_pcm_write(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK,
                           PCM_DUMP_FLAG_FORCE, 1, 48000, 2, nullptr);
         },
         [] { orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 1, 48000, 2, nullptr); },
         "playback_track__48000hz_16bit_2ch"},
        {"WritecNullLabelAddsNothing", -1,
         [] {
             orv_pcm_writec(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK,
                            PCM_DUMP_FLAG_FORCE, 1, 48000, 2, nullptr);
         },
         [] {
             orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 1, 48000, 2, nullptr);
         },
         "playback_track_48000hz_16bit_2ch"},
        {"WritecEmptyLabelKeepsSeparator", -1,
         [] {
             // An empty label is not the same as none: in this form only null leaves the separator
             // out.
             orv_pcm_writec(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK,
                            PCM_DUMP_FLAG_FORCE, 1, 48000, 2, "");
         },
         [] { orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 1, 48000, 2, ""); },
         "playback_track__48000hz_16bit_2ch"},
        {"WriteFormattedLabel", -1,
         [] {
             orv_pcm_write(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK,
                           PCM_DUMP_FLAG_FORCE, 1, 48000, 2, "id%d", 7);
         },
         [] {
             orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 1, 48000, 2, "id%d", 7);
         },
         "playback_track_id7_48000hz_16bit_2ch"},
        {"WriteSeveralConversions", -1,
         [] {
             // Format 5 appears as float in the name. "%s-%u-%x" with "dl", 3 and 255 gives
             // dl-3-ff, which comes out only if each argument is read with its own type.
             orv_pcm_write(data(), size(), PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_HAL,
                           PCM_DUMP_FLAG_FORCE, 5, 16000, 1, "%s-%u-%x", "dl", 3u, 255u);
         },
         [] {
             orv_pcm_stop(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_HAL, 0, 5, 16000, 1, "%s-%u-%x", "dl",
                          3u, 255u);
         },
         "record_hal_dl-3-ff_16000hz_float_1ch"},
        {"WriteLabelSlashStaysInDirectory", -1,
         [] {
             // Zero format, rate and channels add no suffix. Each slash of the label becomes an
             // underscore while the dots stay, so up/../x turns into up_.._x and cannot lead to
             // another directory.
             orv_pcm_write(data(), size(), PCM_DUMP_USE_APCALL, PCM_DUMP_POINT_THREAD,
                           PCM_DUMP_FLAG_FORCE, 0, 0, 0, "%s", "up/../x");
         },
         [] { orv_pcm_stop(PCM_DUMP_USE_APCALL, PCM_DUMP_POINT_THREAD, 0, 0, 0, 0, "up/../x"); },
         "apcall_thread_up_.._x"},
        {"DumpLabelWhileTrackOn", PCM_DUMP_CMD_TRACK_ON,
         [] { orv_pcm_dump("mix", data(), size(), PCM_DUMP_POINT_TRACK); },
         [] { orv_pcm_dump_stop("mix", PCM_DUMP_POINT_TRACK); }, "debug_track_mix"},
        {"DumpNullLabel", PCM_DUMP_CMD_HAL_ON,
         [] { orv_pcm_dump(nullptr, data(), size(), PCM_DUMP_POINT_HAL); },
         [] { orv_pcm_dump_stop(nullptr, PCM_DUMP_POINT_HAL); }, "debug_hal"},
        {"WriteWithoutForceWhilePointOn", PCM_DUMP_CMD_PROXY_ON,
         [] {
             orv_pcm_writec(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_PROXY, 0, 1,
                            44100, 2, "music");
         },
         [] {
             orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_PROXY, 0, 1, 44100, 2, "music");
         },
         "playback_proxy_music_44100hz_16bit_2ch"},
};

INSTANTIATE_TEST_SUITE_P(Table, InterfaceNaming, ::testing::ValuesIn(kNamingCases), CaseName());

using InterfaceWrite = RootTest;

TEST_F(InterfaceWrite, DebugDumpCannotForce) {
    // No point is on yet and orv_pcm_dump() takes no flags, so this buffer is dropped.
    orv_pcm_dump("mix", data(), size(), PCM_DUMP_POINT_TRACK);
    EXPECT_TRUE(listDir(dumpDir()).empty());
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);
    orv_pcm_dump("mix", data(), size(), PCM_DUMP_POINT_TRACK);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_OFF);  // switching off closes the file
    EXPECT_EQ(kBytes, readFile(pcmPath("debug_track_mix")));
    orv_pcm_dump("mix", data(), size(), PCM_DUMP_POINT_TRACK);
    // A reopened file would log a second creation, so the count of 1 shows that the buffer sent
    // after the switch-off was dropped.
    EXPECT_EQ(1, mainCreates(mLog, pcmPath("debug_track_mix")));
}

TEST_F(InterfaceWrite, StopWithOtherValuesClosesNothing) {
    orv_pcm_write(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 1,
                  48000, 2, "id%d", 7);
    // Both stops build a name other than that of the open file: one has the label id8, the other
    // no label. Without PCM_DUMP_FLAG_STOP_BY_USE_POINT the full name has to match.
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2, "id%d", 8);
    orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2, nullptr);
    orv_pcm_write(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 1,
                  48000, 2, "id%d", 7);
    const std::string path = pcmPath("playback_hal_id7_48000hz_16bit_2ch");
    // One creation and 32 bytes together show that the second write went on in the same open file.
    EXPECT_EQ(1, mainCreates(mLog, path));
    EXPECT_EQ(kBytes + kBytes, readFile(path));
}

TEST_F(InterfaceWrite, NoAPCallDumpMeansNoAPCallFiles) {
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    orv_pcm_writec(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2,
                   nullptr);
    EXPECT_EQ(std::vector<std::string>{"playback_hal_48000hz_16bit_2ch.pcm"}, listDir(dumpDir()));
    EXPECT_TRUE(mLog.messages(kAPCallTag).empty());
}

TEST_F(InterfaceWrite, APCallDumpGetsTheSameBuffersUnderTheSameName) {
    orv_ap_call_pcm_set_dumpstate(2, PCM_DUMP_POINT_HAL);
    orv_pcm_writec(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL,
                   PCM_DUMP_FLAG_FORCE | PCM_DUMP_FLAG_PACK_HIGH_BYTES, 4, 48000, 2, "dl");
    // Only the track and hal points are written there, and the flag forces nothing there.
    orv_pcm_writec(data(), size(), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_THREAD,
                   PCM_DUMP_FLAG_FORCE, 1, 48000, 2, "dl");
    // The stop passes no flags but repeats the format, rate, channels and label, the parts from
    // which the name is built.
    orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 4, 48000, 2, "dl");
    // Packing drops the first byte of each 4-byte sample, the lowest one in little-endian order:
    // 0123 becomes 123, 4567 becomes 567, 89ab becomes 9ab and cdef becomes def. The 16 bytes
    // shrink to 12.
    const std::string packed = "1235679abdef";
    EXPECT_EQ(packed, readFile(pcmPath("playback_hal_dl_48000hz_24bit_2ch")));
    EXPECT_EQ(packed, readFile(apCallPath(2, "playback_hal_dl_48000hz_24bit_2ch")));
    EXPECT_FALSE(exists(apCallPath(2, "playback_thread_dl_48000hz_16bit_2ch")));
    EXPECT_TRUE(exists(pcmPath("playback_thread_dl_48000hz_16bit_2ch")));
}

// Two switches and the files expected from them. The record dump is the fallback: it gets the
// buffer only when the point is off and no AP-call dump runs. With both switches on, the main and
// the AP-call dumper each get a copy.
struct RoutingCase {
    const char* name;
    bool pointOn;
    bool apCallActive;
    bool inMain;
    bool inAPCall;
    bool inRecord;
};

class InterfaceRecordRouting : public RootTest,
                               public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(InterfaceRecordRouting, SendsRecordBufferWhereTheTableSays) {
    const RoutingCase& c = GetParam();
    // The record dump runs in every row, so that its file is missing because of the routing and
    // not for want of a dump. It has to start before the point goes on, as a start at a point that
    // is on is refused.
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    if (c.apCallActive) orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
    // Straight into the main dumper, so that the AP-call dump is not told and keeps running.
    if (c.pointOn) switchMainOnly(PCM_DUMP_CMD_TRACK_ON);
    // Stops the row if the setup did not reach the combination it names; the checks below would
    // then judge a different one.
    ASSERT_EQ(c.apCallActive, apCallActive());

    orv_rec_pcm_dump("rec_main", data(), size(), PCM_DUMP_POINT_TRACK);
    EXPECT_EQ(c.inMain ? kBytes : "", readFile(pcmPath("rec_main")));
    // A missing file reads as an empty string, so only this check tells an absent file from an
    // empty one.
    EXPECT_EQ(c.inMain, exists(pcmPath("rec_main")));
    EXPECT_EQ(c.inAPCall, exists(apCallPath(1, "rec_main")));
    EXPECT_EQ(c.inAPCall ? kBytes : "", readFile(apCallPath(1, "rec_main")));
    EXPECT_EQ(c.inRecord, exists(recPath(1, "rec_main")));
    EXPECT_EQ(c.inRecord ? kBytes : "", readFile(recPath(1, "rec_main")));
}

const RoutingCase kRoutingCases[] = {
        {"PointOnAPCallActive", true, true, true, true, false},
        {"PointOnAPCallInactive", true, false, true, false, false},
        {"PointOffAPCallActive", false, true, false, true, false},
        {"PointOffAPCallInactive", false, false, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Table, InterfaceRecordRouting, ::testing::ValuesIn(kRoutingCases),
                         CaseName());

TEST_F(InterfaceWrite, RecordBufferWithoutRecordDumpGoesNowhere) {
    orv_rec_pcm_dump("rec_main", data(), size(), PCM_DUMP_POINT_PROXY);
    EXPECT_TRUE(listDir(dumpDir()).empty());
    // The buffer is dropped silently: having no taker is not reported as an error.
    EXPECT_TRUE(mLog.lines().empty());
}

// Three streams at the hal point in both dumpers: two of playback, one of record.
class InterfaceStop : public RootTest {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        // The AP-call dump has to run before the streams are written, or their files would be made
        // in the main dumper alone. That one needs no command, because writeStream() forces.
        orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
        for (const char* label : {"a", "b"}) writeStream(PCM_DUMP_USE_PLAYBACK, label);
        writeStream(PCM_DUMP_USE_RECORD, "c");
    }

    // Has to match the name the library builds when format, rate and channels are zero, such as
    // playback_hal_a. A use other than record is taken for playback.
    static std::string nameOf(PcmDumpUse use, const char* label) {
        return std::string(use == PCM_DUMP_USE_RECORD ? "record" : "playback") + "_hal_" + label;
    }

    static void writeStream(PcmDumpUse use, const char* label) {
        orv_pcm_write(data(), size(), use, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 0, 0, 0, "%s",
                      label);
    }

    /** Writes the stream once more and tells whether both dumpers opened its files anew. */
    bool reopensInBoth(PcmDumpUse use, const char* label) {
        const std::string name = nameOf(use, label);
        // SetUp() has already logged one creation per stream and dumper, so the change is what
        // counts: a closed stream goes from 1 to 2, an open one stays at 1.
        const int mainBefore = mainCreates(mLog, pcmPath(name));
        const int apCallBefore = apCallCreates(mLog, apCallPath(1, name));
        // This leaves the stream open, so a second call for the same stream gives false unless a
        // stop comes between.
        writeStream(use, label);
        const bool main = mainCreates(mLog, pcmPath(name)) == mainBefore + 1;
        const bool apCall = apCallCreates(mLog, apCallPath(1, name)) == apCallBefore + 1;
        // Catches a stop that reached one dumper only; the return value would be false then, just
        // as for a stream still open in both.
        EXPECT_EQ(main, apCall) << name;
        return main && apCall;
    }
};

TEST_F(InterfaceStop, ByNameClosesThatStreamInBothDumpers) {
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "%s", "a");
    // The files are read before the streams are probed, since each probe writes another buffer.
    EXPECT_EQ(kBytes, readFile(pcmPath("playback_hal_a")));
    EXPECT_EQ(kBytes, readFile(apCallPath(1, "playback_hal_a")));
    EXPECT_TRUE(reopensInBoth(PCM_DUMP_USE_PLAYBACK, "a"));
    EXPECT_FALSE(reopensInBoth(PCM_DUMP_USE_PLAYBACK, "b"));
    EXPECT_FALSE(reopensInBoth(PCM_DUMP_USE_RECORD, "c"));
}

TEST_F(InterfaceStop, ByUseAndPointClosesEveryNameOfThatUse) {
    // With this flag the format, rate, channels and label are ignored: 1, 8000, 1 and "unrelated"
    // fit neither a nor b, yet both close.
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 1,
                 8000, 1, "unrelated");
    EXPECT_TRUE(reopensInBoth(PCM_DUMP_USE_PLAYBACK, "a"));
    EXPECT_TRUE(reopensInBoth(PCM_DUMP_USE_PLAYBACK, "b"));
    EXPECT_FALSE(reopensInBoth(PCM_DUMP_USE_RECORD, "c"));
}

TEST_F(InterfaceStop, ByUseAndPointThroughTheReadyLabelForm) {
    orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0, 0,
                  nullptr);
    EXPECT_FALSE(reopensInBoth(PCM_DUMP_USE_PLAYBACK, "a"));
    EXPECT_TRUE(reopensInBoth(PCM_DUMP_USE_RECORD, "c"));
}

TEST_F(InterfaceStop, RecordStreamsCloseByUseAndPoint) {
    // No point is on in the main dumper, so the running AP-call dump takes this buffer alone. The
    // file is called just rec_stream, without the use and point that orv_pcm_stop() puts into a
    // name, so the stop below goes by use and point instead.
    orv_rec_pcm_dump("rec_stream", data(), size(), PCM_DUMP_POINT_HAL);
    ASSERT_EQ(1, apCallCreates(mLog, apCallPath(1, "rec_stream")));
    orv_pcm_stop(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0, 0,
                 nullptr);
    EXPECT_EQ(kBytes, readFile(apCallPath(1, "rec_stream")));
}

TEST_F(InterfaceWrite, NullArgumentsDoNothing) {
    // Prepares takers for the calls below, so that the null argument alone holds them back: hal
    // stays on in the main dumper, and the record dump takes the proxy point once that is off.
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_ON);
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);  // refused: proxy is on
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    // Drops the lines logged by the setup, so that any line found later comes from the null calls.
    mLog.clear();
    orv_pcm_write(nullptr, 16, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 1,
                  48000, 2, "x");
    orv_pcm_writec(nullptr, 16, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 1,
                   48000, 2, "x");
    orv_pcm_dump("x", nullptr, 16, PCM_DUMP_POINT_HAL);
    orv_rec_pcm_dump("x", nullptr, 16, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_dump(nullptr, data(), size(), PCM_DUMP_POINT_PROXY);
    // The same null name at hal, where the main dumper would take the buffer; the call before it
    // meets the record dump.
    orv_rec_pcm_dump(nullptr, data(), size(), PCM_DUMP_POINT_HAL);
    EXPECT_EQ(0, orv_pcm_get_dumpstate(nullptr));
    orv_call_stack(nullptr);
    EXPECT_TRUE(mLog.lines().empty());
    EXPECT_EQ(std::vector<std::string>{"rec_1"}, listDir(dumpDir()));
    EXPECT_EQ(1u, listDir(recDir(1)).size());  // its marker only
}

// Every buffer carries its writer and sequence number, so the file can be taken apart again.
std::string threadBuffer(unsigned writer, unsigned call, size_t bytes) {
    std::string buffer = byteRamp(bytes, writer * 31 + call);
    buffer[0] = static_cast<char>(writer);
    // The call number is split with its low byte first: 199 is stored as 199 and 0, 300 would be
    // 44 and 1. This needs a buffer of at least 3 bytes and a call number below 65,536.
    buffer[1] = static_cast<char>(call & 0xff);
    buffer[2] = static_cast<char>(call >> 8);
    return buffer;
}

TEST_F(InterfaceWrite, ConcurrentWritersNeverInterleaveWithinACall) {
    constexpr unsigned kWriters = 6;
    constexpr unsigned kCalls = 200;
    // Sizes around and above a stdio buffer, so that one call takes several writes to the file.
    const size_t kSizes[kWriters] = {3001, 4096, 5003, 7777, 100, 9000};
    // Started before the threads, because forcing has no effect in the AP-call dumper and its
    // files are held to the same full content as the main ones.
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);

    std::vector<std::thread> writers;
    for (unsigned writer = 0; writer < kWriters; ++writer) {
        // The writer number is copied, as the loop changes it while the threads run. The sizes are
        // shared by reference, which holds because the threads are joined before the array goes
        // away.
        writers.emplace_back([writer, &kSizes] {
            for (unsigned call = 0; call < kCalls; ++call) {
                const std::string buffer = threadBuffer(writer, call, kSizes[writer]);
                orv_pcm_writec(buffer.data(), static_cast<uint32_t>(buffer.size()),
                               PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 1,
                               48000, 2, "shared");
                // A stream of its own beside the shared one.
                orv_pcm_write(buffer.data(), static_cast<uint32_t>(buffer.size()),
                              PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 1,
                              48000, 2, "own%u", writer);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    // Has to follow the joins, since a later write would open its file again. The flag closes the
    // shared stream and the six own ones in both dumpers, 14 files in all.
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0,
                 0, nullptr);

    // One round of all writers is 28,977 bytes, so each shared file should hold 200 times that,
    // 5,795,400 bytes. The order between writers is left open; only the order within each writer
    // is checked.
    for (const std::string& path : {pcmPath("playback_track_shared_48000hz_16bit_2ch"),
                                    apCallPath(1, "playback_track_shared_48000hz_16bit_2ch")}) {
        SCOPED_TRACE(path);
        const std::string content = readFile(path);
        unsigned nextCall[kWriters] = {};
        size_t offset = 0;
        while (offset < content.size()) {
            const unsigned writer = static_cast<unsigned char>(content[offset]);
            // The writer number is an index into both arrays below, so a stray byte has to end the
            // test here.
            ASSERT_LT(writer, kWriters) << "at byte " << offset;
            const std::string expected = threadBuffer(writer, nextCall[writer], kSizes[writer]);
            // A cut-off last buffer fails too, because substr() then returns fewer bytes than
            // expected. The test ends at the first mismatch, as the offsets after it would no
            // longer fall on buffer starts.
            ASSERT_EQ(expected, content.substr(offset, expected.size())) << "at byte " << offset;
            offset += expected.size();
            ++nextCall[writer];
        }
        for (unsigned writer = 0; writer < kWriters; ++writer) {
            // Finds buffers lost at a writer's end, which the loop above cannot notice; one lost
            // earlier already fails there as a wrong sequence number.
            EXPECT_EQ(kCalls, nextCall[writer]) << "writer " << writer;
        }
    }
    // An own stream has a single writer, so its order is fixed and the whole file can be compared
    // at once.
    for (unsigned writer = 0; writer < kWriters; ++writer) {
        std::string own;
        for (unsigned call = 0; call < kCalls; ++call) {
            own += threadBuffer(writer, call, kSizes[writer]);
        }
        const std::string name =
                "playback_track_own" + std::to_string(writer) + "_48000hz_16bit_2ch";
        // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, which reach
        // 1,800,000 bytes for the writer of 9000-byte buffers.
        EXPECT_TRUE(own == readFile(pcmPath(name))) << name;
        EXPECT_TRUE(own == readFile(apCallPath(1, name))) << name;
    }
}

}  // namespace
}  // namespace orv_test
