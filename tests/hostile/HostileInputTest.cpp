// Bad input at the entry points: labels and record names that try to leave their directory,
// names too long for the file system, numbers outside their ranges and null pointers. The
// library must stay inside its dump directory tree, keep working and never crash.

#include <OrvCoreUtils.h>

#include <limits.h>
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumpPaths.h"
#include "DumpWriters.h"
#include "DumperLines.h"
#include "FsProbe.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;

// Every path below <root>/data, relative to it, that is not one of the device's own
// directories.
std::set<std::string> thingsOnDisk() {
    // Directories are returned as well as files, so a test has to list each rec_N or apcall_N
    // directory it expects, and a stray empty directory fails the comparison just as a stray file
    // does.
    std::set<std::string> found;
    // The closing slash is part of the length cut off below, so results start without one:
    // <root>/data/vendor/log/audiopcm/x.pcm becomes vendor/log/audiopcm/x.pcm.
    const std::string data = root() + "/data/";
    for (const orv_probe::TreeEntry& entry : orv_probe::walkTree(root() + "/data")) {
        const std::string relative = entry.path.substr(data.size());
        if (relative == "vendor" || relative == "vendor/log" || relative == "snd" ||
            relative == "vendor/log/audiopcm") {
            continue;
        }
        found.insert(relative);
    }
    return found;
}

// Relative to <root>/data and closed by a slash, to match what thingsOnDisk() returns. Reading a
// file back needs the full path from dumpDir() instead.
const std::string kDump = "vendor/log/audiopcm/";

// Drops the time stamp of marker names, which differs from run to run.
std::set<std::string> withoutMarkerTimes(const std::set<std::string>& paths) {
    std::set<std::string> out;
    for (const std::string& path : paths) {
        // Everything from "timestamp_" on is replaced, so rec_1/timestamp_<time> compares as
        // rec_1/timestamp. Paths without a marker pass through unchanged.
        const size_t marker = path.find("timestamp_");
        out.insert(marker == std::string::npos ? path : path.substr(0, marker) + "timestamp");
    }
    return out;
}

// ---- Labels that try to leave the dump directory ----

struct LabelCase {
    const char* name;
    const char* label;
    // A negative value stands for a point that has no name. The expected base name then lacks the
    // "debug_hal" part and begins with the underscore that precedes the label.
    PcmDumpPoint point;
    const char* baseName;  // of the file in the dump and the AP-call directory
};
class HostileLabel : public RootTest, public ::testing::WithParamInterface<LabelCase> {};

// One label goes through both forms of the call: opened ready-made, stopped as a formatted label,
// written again formatted, and stopped ready-made. This works only if both forms turn the label
// into the same file name. If the first stop missed its stream, the file would read "oldnew"
// instead of "new".
TEST_P(HostileLabel, StaysInItsDirectoryAndIsStoppedByTheSameLabel) {
    const LabelCase& c = GetParam();
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);  // no marker
    // No point is switched on in the main dumper, so the force flag is what gets this buffer
    // written. The three zeros are the stream's numbers; with them the file name has no rate, bit
    // or channel part.
    orv_pcm_writec("old", 3, PCM_DUMP_USE_DEBUG, c.point, PCM_DUMP_FLAG_FORCE, 0, 0, 0, c.label);
    orv_pcm_stop(PCM_DUMP_USE_DEBUG, c.point, 0, 0, 0, 0, "%s", c.label);
    orv_pcm_write("new", 3, PCM_DUMP_USE_DEBUG, c.point, PCM_DUMP_FLAG_FORCE, 0, 0, 0, "%s",
                  c.label);
    // Both dumpers are finished with before the files are read: this call ends the AP-call dump,
    // and the next one stops the main dumper's stream.
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
    orv_pcm_stopc(PCM_DUMP_USE_DEBUG, c.point, 0, 0, 0, 0, c.label);

    const std::string file = std::string(c.baseName) + ".pcm";
    std::set<std::string> expected = {kDump + file, kDump + "apcall_1"};
    // The AP-call dump was started for any case, so its directory is expected every time, but a
    // stream with a negative point leaves no file in it.
    if (c.point == PCM_DUMP_POINT_HAL) expected.insert(kDump + "apcall_1/" + file);
    EXPECT_EQ(expected, thingsOnDisk());
    // The stop by the formatted label closed the file that the ready label opened: the later
    // write truncated it.
    EXPECT_EQ("new", readFile(dumpDir() + "/" + file));
    if (c.point == PCM_DUMP_POINT_HAL) {  // the stop reached the AP-call dumper too
        EXPECT_EQ("new", readFile(apCallDir(1) + "/" + file));
    }
}

// Each slash becomes an underscore, while dots stay because they are harmless once no slash is
// left. "///" gives three underscores after the one that ends "debug_hal_", four in all; "../x"
// gives ".._x".
const LabelCase kLabelCases[] = {
        {"Slash", "a/b", PCM_DUMP_POINT_HAL, "debug_hal_a_b"},
        {"ParentDirectory", "../x", PCM_DUMP_POINT_HAL, "debug_hal_.._x"},
        {"DeepEscape", "../../../../../../../tmp/x", PCM_DUMP_POINT_HAL,
         "debug_hal_.._.._.._.._.._.._.._tmp_x"},
        {"AbsolutePath", "/etc/passwd", PCM_DUMP_POINT_HAL, "debug_hal__etc_passwd"},
        {"TrailingSlash", "x/", PCM_DUMP_POINT_HAL, "debug_hal_x_"},
        {"OnlyDotDot", "..", PCM_DUMP_POINT_HAL, "debug_hal_.."},
        {"OnlySlashes", "///", PCM_DUMP_POINT_HAL, "debug_hal____"},
        {"NegativePointDotDot", "..", static_cast<PcmDumpPoint>(-1), "_.."},
        {"NegativePointEscape", "../../x", static_cast<PcmDumpPoint>(-1), "_.._.._x"},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileLabel, ::testing::ValuesIn(kLabelCases), CaseName());

// ---- Record names that try to leave the record directory ----

struct RecordNameCase {
    const char* name;
    // Handed to the library exactly as written, slashes included.
    const char* recordName;
    // Relative to the record directory. It is the record name with its slashes replaced plus
    // ".pcm"; unlike a main dumper stream it has no use or point in front.
    const char* fileName;
};
class HostileRecordName : public RootTest, public ::testing::WithParamInterface<RecordNameCase> {};

// The same name is dumped twice, first with only the record dump running and then with the main
// dumper's proxy point on as well. Exactly one file may result, holding both buffers in order.
TEST_P(HostileRecordName, StaysInTheRecordDirectory) {
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_dump(GetParam().recordName, "rec", 3, PCM_DUMP_POINT_PROXY);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_ON);  // now the main dumper takes it
    orv_rec_pcm_dump(GetParam().recordName, "main", 4, PCM_DUMP_POINT_PROXY);
    // This ends the streams before the content is read; the record dump itself is not switched off
    // in this test.
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);

    const std::string file = GetParam().fileName;
    EXPECT_EQ((std::set<std::string>{kDump + "rec_1", kDump + "rec_1/timestamp",
                                     kDump + "rec_1/" + file}),
              withoutMarkerTimes(thingsOnDisk()));
    // The open record file took the main dumper's buffer too: names are looked up alone.
    EXPECT_EQ("recmain", readFile(recDir(1) + "/" + file));
}

// ".." plus ".pcm" gives "...pcm", an ordinary file name with three dots. The last case aims at a
// neighbouring dump's directory, and its slashes are flattened in the same way.
const RecordNameCase kRecordNameCases[] = {
        {"Slash", "a/b", "a_b.pcm"},
        {"ParentDirectory", "../escape", ".._escape.pcm"},
        {"DeepEscape", "../../../../../x", ".._.._.._.._.._x.pcm"},
        {"AbsolutePath", "/tmp/x", "_tmp_x.pcm"},
        {"OnlyDotDot", "..", "...pcm"},
        {"IntoAPCallDirectory", "../apcall_1/x", ".._apcall_1_x.pcm"},
};

INSTANTIATE_TEST_SUITE_P(Table, HostileRecordName, ::testing::ValuesIn(kRecordNameCases),
                         CaseName());

// ---- Names longer than the file system takes ----

struct LongNameCase {
    const char* name;
    Writer writer;
    size_t fileNameBytes;  // of "<base name>.pcm"
    // Decides which log line the write must produce, and whether the data must be found on disk
    // afterwards.
    bool opens;
};
// Runs the same length checks against the main, record and AP-call writers. The helpers hide two
// differences between them: how much of the file name is fixed, and which call carries the label.
class LongName : public RootTest, public ::testing::WithParamInterface<LongNameCase> {
  protected:
    // A label that makes the file name exactly as long as the case asks.
    std::string label() const {
        // "playback_track_" is 15 bytes and ".pcm" is 4. With NAME_MAX at 255, the longest label
        // that fits is 236 bytes, or 251 for a record, which has no prefix.
        const size_t fixed = GetParam().writer == Writer::kRecord ? 4 : 15 + 4;  // prefix, ".pcm"
        // The subtraction is unsigned, so a case must ask for at least as many bytes as the fixed
        // part; a smaller number would wrap round to a huge length.
        return std::string(GetParam().fileNameBytes - fixed, 'L');
    }
    // The main dumper's stream is written through the variadic form, whose label has no length
    // limit; the record and AP-call writers as ever.
    std::string path() const {
        if (GetParam().writer == Writer::kMain) return pcmPath("playback_track_" + label());
        return dumpWriter(GetParam().writer).path(label());
    }
    void write(const std::string& bytes) const {
        if (GetParam().writer != Writer::kMain) {
            dumpWriter(GetParam().writer).write(label(), bytes);
            return;
        }
        orv_pcm_write(bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_USE_PLAYBACK,
                      PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 0, 0, 0, "%s", label().c_str());
    }
    // Both calls are made whichever writer the case uses, since the closing "short" stream goes
    // through the main dumper even in the record and AP-call cases.
    void closeAll() const {
        orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    }
};

// The over-long write must yield exactly one log line, either the file's creation or the failure
// to open it. After that an ordinary stream must still work, which shows that the failure did not
// spread.
TEST_P(LongName, OpensUpToTheComponentLimitAndFailsCleanlyBeyond) {
    const Writer writer = GetParam().writer;
    // The main dumper needs no start because write() forces its stream. The log is cleared
    // afterwards so that lines from starting a dump are not counted with the write's own.
    if (writer != Writer::kMain) dumpWriter(writer).start();
    mLog.clear();
    write("long");
    const DumperLines dumperLines = dumpWriter(writer).lines();
    const std::vector<std::string> lines = mLog.messages(dumperLines.tag());
    ASSERT_EQ(1u, lines.size());
    const std::string expected =
            GetParam().opens ? dumperLines.create(path()) : dumperLines.couldNotOpen(path());
    // This compares the whole path, not the file name. A component of NAME_MAX + 1 bytes fails to
    // open but can still be logged in full, whereas the PATH_MAX + 100 cases always take the other
    // branch.
    if (path().size() < PATH_MAX) {
        EXPECT_EQ(expected, lines[0]);
    } else {  // the system log cuts a line this long: the platform's liblog at 1,023 bytes
        EXPECT_GE(lines[0].size(), 1023u);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the logged text is a prefix of the expected line.
        EXPECT_EQ(0u, expected.rfind(lines[0], 0)) << lines[0].substr(0, 200);
    }

    // A normal stream is written all the same (the main dumper once its latch is ended).
    if (!GetParam().opens && writer == Writer::kMain) {
        // After a failed open the main dumper holds back further streams until an off command
        // arrives. Proxy is not in use here, so the command serves only to end that state. A
        // failure in the record or AP-call writer needs no such step.
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);
    }
    forcedWrite("short", "ok");
    closeAll();
    EXPECT_EQ("ok", readFile(forcedPath("short")));
    // A file that was not opened is expected to read as empty text. Paths of PATH_MAX bytes or
    // more are replaced by an empty one, since they cannot name a file.
    EXPECT_EQ(GetParam().opens ? "long" : "", readFile(path().size() < PATH_MAX ? path() : ""));
}

// Each writer gets three lengths: the longest component allowed, one byte more, and a name that
// alone exceeds the limit for a whole path.
const LongNameCase kLongNameCases[] = {
        {"MainAtComponentLimit", Writer::kMain, NAME_MAX, true},
        {"MainPastComponentLimit", Writer::kMain, NAME_MAX + 1, false},
        {"MainPastPathLimit", Writer::kMain, PATH_MAX + 100, false},
        {"RecordAtComponentLimit", Writer::kRecord, NAME_MAX, true},
        {"RecordPastComponentLimit", Writer::kRecord, NAME_MAX + 1, false},
        {"RecordPastPathLimit", Writer::kRecord, PATH_MAX + 100, false},
        {"APCallAtComponentLimit", Writer::kAPCall, NAME_MAX, true},
        {"APCallPastComponentLimit", Writer::kAPCall, NAME_MAX + 1, false},
        {"APCallPastPathLimit", Writer::kAPCall, PATH_MAX + 100, false},
};

INSTANTIATE_TEST_SUITE_P(Table, LongName, ::testing::ValuesIn(kLongNameCases), CaseName());

using HostileAudioLog = RootTest;

// The limit applies to the text and not to the tag: 1,000 bytes of tag survive whole, while 5,000
// bytes of text shrink to 255.
TEST_F(HostileAudioLog, LongTextIsCutAndLongTagKept) {
    const std::string tag(1000, 'T');
    const std::string text(5000, 'x');
    orv_audio_log(tag.c_str(), "%s", text.c_str());
    // The two arguments expand to 10,000 bytes, so the cut has to apply to the formatted result
    // and not to a single argument.
    orv_audio_log("short", "%s%s", text.c_str(), text.c_str());
    const std::vector<std::string> logs = listDir(audioLogDir());
    // Both calls must have gone into one log file.
    ASSERT_EQ(1u, logs.size());
    const std::string content = readFile(audioLogDir() + "/" + logs[0]);
    const std::string line1 = "  " + tag + ": " + std::string(255, 'x') + "\n";
    const std::string line2 = "  short: " + std::string(255, 'x') + "\n";
    EXPECT_NE(std::string::npos, content.find(line1));
    EXPECT_NE(std::string::npos, content.find(line2));
    // One newline per call: the part that was cut off must not carry on in a line of its own, and
    // the cut must not lose the line's end.
    EXPECT_EQ(2, std::count(content.begin(), content.end(), '\n'));
}

// ---- Numbers outside their ranges ----

struct StreamNumberCase {
    const char* name;
    int32_t use;
    int32_t point;
    int32_t flags;
    const char* label;
    const char* fileName;  // written into the dump directory, or null for nothing
    const char* content;
};
class OutOfRangeStream : public RootTest, public ::testing::WithParamInterface<StreamNumberCase> {};

// Each case is written through both forms and then stopped in three ways. Afterwards either
// nothing or the one named file may exist, and no file may still be open.
TEST_P(OutOfRangeStream, IsDroppedOrStaysInTheDumpDirectory) {
    const StreamNumberCase& c = GetParam();
    // With all points on, a buffer that goes missing was dropped for its numbers and not because
    // its point was off.
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_ON);
    const PcmDumpUse use = static_cast<PcmDumpUse>(c.use);
    const PcmDumpPoint point = static_cast<PcmDumpPoint>(c.point);
    const bool pointInRange = c.point >= 0 && c.point < PCM_DUMP_POINT_COUNT;
    // The 4 beside the rate means four-byte samples that are stored as 24 bits, so one byte of
    // each is left out: "abcd" is stored as "abc", or as "bcd" when every flag bit is set.
    orv_pcm_writec("abcd", 4, use, point, c.flags, 4, 48000, 2, c.label);
    if (c.label != nullptr) {  // the same name through the variadic form
        orv_pcm_write("efgh", 4, use, point, c.flags, 4, 48000, 2, "%s", c.label);
    }
    // Skipped for a valid point, where this call would rightly create a file of its own and upset
    // the expected set.
    if (!pointInRange) orv_pcm_dump("dump", "ijkl", 4, point);
    // Only the stops are checked for silence; the writes above may log.
    mLog.clear();
    orv_pcm_stopc(use, point, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0, 0, nullptr);
    // The numbers and label repeat those of the write, because they are part of the name by which
    // the stream is found.
    orv_pcm_stopc(use, point, 0, 4, 48000, 2, c.label);
    orv_pcm_dump_stop("dump", point);
    EXPECT_TRUE(mLog.lines().empty());

    std::set<std::string> expected;
    if (c.fileName != nullptr) expected.insert(kDump + c.fileName);
    EXPECT_EQ(expected, thingsOnDisk());
    if (c.fileName != nullptr) {
        EXPECT_EQ(c.content, readFile(dumpDir() + "/" + c.fileName));
    }
    EXPECT_TRUE(orv_probe::openFilesUnder(dumpDir()).empty());
}

// Points above the range are dropped even when forced. A negative point is dropped unforced but
// written when forced, under a name without use or point; the use is then not checked either, as
// the INT32_MAX case shows. Flags of -1 set every bit, force included. Without a label only the
// first write is made, hence "abc" alone.
const StreamNumberCase kStreamNumberCases[] = {
        {"UseFour", 4, 1, PCM_DUMP_FLAG_FORCE, "x", nullptr, nullptr},
        {"UseNegative", -1, 1, PCM_DUMP_FLAG_FORCE, "x", nullptr, nullptr},
        {"UseMax", INT32_MAX, 1, 0, "x", nullptr, nullptr},
        {"PointSix", 1, 6, PCM_DUMP_FLAG_FORCE, "x", nullptr, nullptr},
        {"PointMax", 1, INT32_MAX, PCM_DUMP_FLAG_FORCE, "x", nullptr, nullptr},
        {"PointSixUnforced", 1, 6, 0, "x", nullptr, nullptr},
        {"NegativePointUnforced", 1, -1, 0, "x", nullptr, nullptr},
        {"NegativePointForced", 1, -1, PCM_DUMP_FLAG_FORCE, "x", "_x_48000hz_24bit_2ch.pcm",
         "abcefg"},
        {"MinPointForcedHugeUse", INT32_MAX, INT32_MIN, PCM_DUMP_FLAG_FORCE, "x",
         "_x_48000hz_24bit_2ch.pcm", "abcefg"},
        {"NegativePointNoLabel", 1, -1, PCM_DUMP_FLAG_FORCE, nullptr, "_48000hz_24bit_2ch.pcm",
         "abc"},
        {"NegativePointEveryFlagBit", 1, -1, -1, "x", "_x_48000hz_24bit_2ch.pcm", "bcdfgh"},
        {"PointSixEveryFlagBit", 1, 6, -1, "x", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, OutOfRangeStream, ::testing::ValuesIn(kStreamNumberCases),
                         CaseName());

class UnknownCommand : public RootTest, public ::testing::WithParamInterface<int32_t> {};

// The unknown command arrives in the middle of a running stream. Switches, open file, leftovers on
// disk and log must all be the same afterwards.
TEST_P(UnknownCommand, ChangesNothing) {
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    orv_pcm_writec("a", 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "s");
    // Leftovers from earlier dumps, which must survive the command; they are listed again in the
    // expected set.
    writeFile(dumpDir() + "/old.pcm", "old");
    writeFile(dumpDir() + "/old.logs", "old");
    makeDirs(recDir(1));
    mLog.clear();
    orv_pcm_set_dumpstate(GetParam());
    EXPECT_TRUE(mLog.lines().empty());
    orv_pcm_writec("b", 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "s");
    for (const char* point : {"proxy", "track", "resampler", "effects", "thread"}) {
        EXPECT_EQ(0, orv_pcm_get_dumpstate(point)) << point;
    }
    EXPECT_EQ(1, orv_pcm_get_dumpstate("hal"));
    EXPECT_EQ((std::set<std::string>{kDump + "old.pcm", kDump + "old.logs", kDump + "rec_1",
                                     kDump + "playback_hal_s.pcm"}),
              thingsOnDisk());
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_OFF);
    // Opening a file truncates it, so had the command closed the stream, the second write would
    // have left only "b".
    EXPECT_EQ("ab", readFile(dumpDir() + "/playback_hal_s.pcm"));  // one open file throughout
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownCommand,
                         ::testing::Values(-1, 15, 16, 18, 22, 25, 99, INT32_MIN, INT32_MAX),
                         NumberName("Number", "Minus"));

struct DumpNumberCase {
    const char* name;
    bool record;  // else AP-call
    int32_t number;
    int32_t point;
    const char* dirName;
    // Whether a time stamp marker is expected. The record dump writes one even for an unknown
    // point; the AP-call dump does not.
    bool marker;
};
class OutOfRangeDumpNumber : public RootTest,
                             public ::testing::WithParamInterface<DumpNumberCase> {};

// Any number but 0 starts a dump, 0 being the value that ends it, so extremes and negatives must
// work like 1 and appear signed in the directory name.
TEST_P(OutOfRangeDumpNumber, StartsInItsOwnNumberedDirectory) {
    const DumpNumberCase& c = GetParam();
    const PcmDumpPoint point = static_cast<PcmDumpPoint>(c.point);
    if (c.record) {
        orv_rec_pcm_set_dumpstate(c.number, point);
        orv_rec_pcm_dump("r", "rec", 3, point);
        orv_rec_pcm_set_dumpstate(0, point);
        // Switching the record dump off is followed by a stop for its stream, so that no file is
        // left open for the last check. The AP-call branch needs no counterpart: there the switch
        // alone closes the files.
        orv_pcm_stopc(PCM_DUMP_USE_RECORD, point, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0, 0,
                      nullptr);
    } else {
        orv_ap_call_pcm_set_dumpstate(c.number, point);
        // The stream's point is valid whatever point the dump was started with. It is not forced
        // and the main dumper is off, so the data may appear only in the AP-call directory.
        orv_pcm_writec("ap", 2, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "s");
        orv_ap_call_pcm_set_dumpstate(0, point);
    }
    const std::string dir = kDump + c.dirName;
    std::set<std::string> expected = {dir, dir + (c.record ? "/r.pcm" : "/playback_track_s.pcm")};
    if (c.marker) expected.insert(dir + "/timestamp");
    EXPECT_EQ(expected, withoutMarkerTimes(thingsOnDisk()));
    EXPECT_TRUE(orv_probe::openFilesUnder(dumpDir()).empty());
}

const DumpNumberCase kDumpNumberCases[] = {
        {"RecordMinNumber", true, INT32_MIN, 0, "rec_-2147483648", true},
        {"RecordMaxNumber", true, INT32_MAX, 0, "rec_2147483647", true},
        {"RecordPointSix", true, 2, 6, "rec_2", true},
        {"RecordPointNegative", true, 2, -3, "rec_2", true},
        {"APCallMinNumber", false, INT32_MIN, 1, "apcall_-2147483648", true},
        {"APCallMaxNumber", false, INT32_MAX, 1, "apcall_2147483647", true},
        {"APCallPointHuge", false, 3, 99, "apcall_3", false},
        {"APCallPointNegative", false, 3, -1, "apcall_3", false},
};

INSTANTIATE_TEST_SUITE_P(Table, OutOfRangeDumpNumber, ::testing::ValuesIn(kDumpNumberCases),
                         CaseName());

using PointName = RootTest;

TEST_F(PointName, IsMatchedExactly) {
    // With every point on, an answer of 0 can only mean that the name was not recognised. The
    // final check on "hal" proves that the points really are on.
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_ON);
    const std::string longName(100000, 'h');
    // Covers wrong case, stray white space, a name with extra letters ("halx") and a mere
    // beginning of one ("pro" for "proxy"), so neither a prefix match nor trimming would pass.
    for (const char* name : {"HAL", "", "hal ", " hal", "hal\n", "halx", "pro", longName.c_str()}) {
        EXPECT_EQ(0, orv_pcm_get_dumpstate(name)) << name;
    }
    EXPECT_EQ(0, orv_pcm_get_dumpstate(nullptr));
    EXPECT_EQ(1, orv_pcm_get_dumpstate("hal"));
}

// ---- Null buffers and names ----

using NullInput = RootTest;

// Goes through the entry points twice: first with null or empty input that must leave no trace,
// then with null labels, which are valid and only shorten the file name.
TEST_F(NullInput, NullBuffersAndNamesDoNothing) {
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    mLog.clear();
    // The record dump runs and no AP-call dump: record buffers go to the record writer.
    orv_rec_pcm_dump(nullptr, "abc", 3, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_dump("r", nullptr, 3, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_dump("", "abc", 3, PCM_DUMP_POINT_PROXY);
    // With an AP-call dump active both dumpers are handed the buffers.
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
    // Starting the AP-call dump may log, so the log is emptied again; the silence checked below
    // covers the calls from here on. The record calls above are judged by the directory listing.
    mLog.clear();
    // The length of 100 goes with no buffer at all, so the pointer has to be checked before the
    // length is used. The next call pairs a null buffer with length 0.
    orv_pcm_writec(nullptr, 100, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 0,
                   0, 0, "n");
    orv_pcm_write(nullptr, 0, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 0, 0,
                  0, "%s", "n");
    orv_pcm_dump("n", nullptr, 10, PCM_DUMP_POINT_HAL);
    orv_rec_pcm_dump("r", nullptr, 3, PCM_DUMP_POINT_HAL);
    orv_rec_pcm_dump("", "abc", 3, PCM_DUMP_POINT_HAL);
    orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, nullptr);
    orv_pcm_dump_stop(nullptr, PCM_DUMP_POINT_HAL);
    EXPECT_EQ(0, orv_pcm_get_dumpstate(nullptr));
    orv_audio_log(nullptr, "text");
    orv_audio_log("tag", nullptr);
    orv_call_stack(nullptr);
    EXPECT_TRUE(mLog.lines().empty());
    EXPECT_TRUE(listDir(audioLogDir()).empty());
    // Only what starting the two dumps created may exist: both directories and the record marker,
    // without a single .pcm file.
    EXPECT_EQ(
            (std::set<std::string>{kDump + "rec_1", kDump + "rec_1/timestamp", kDump + "apcall_1"}),
            withoutMarkerTimes(thingsOnDisk()));

    // A null label adds nothing to the name; a null format gives the empty label.
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON);
    const char* noFormat = nullptr;
    orv_pcm_writec("c", 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    orv_pcm_write("f", 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, noFormat);
#pragma GCC diagnostic pop
    orv_pcm_dump(nullptr, "d", 1, PCM_DUMP_POINT_TRACK);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_OFF);
    // The underscore tells the two apart: a null label gives playback_track.pcm, while an empty
    // one still brings its separator and gives playback_track_.pcm. The separate files show that
    // these are two different streams.
    EXPECT_EQ("c", readFile(dumpDir() + "/playback_track.pcm"));
    EXPECT_EQ("f", readFile(dumpDir() + "/playback_track_.pcm"));
    EXPECT_EQ("d", readFile(dumpDir() + "/debug_track.pcm"));
}

}  // namespace
