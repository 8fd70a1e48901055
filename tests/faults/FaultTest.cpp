// Faults of the file system under the dumpers: a dump directory that cannot be made, a file in
// its place, directories removed while files are open or while a dump runs, a full disk, and a
// single dump file that cannot be opened. Each test checks that the library survives, logs what
// it says it logs, and writes again once the cause is gone.

#include <OrvCoreUtils.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FsProbe.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;

const std::string kMainTag = "OrvPcmDump";
const std::string kAPCallTag = "OrvAPCallPcmDump";

std::string mainAddress() {
    return addressOf(&gPcmDump);
}
std::string apCallAddress() {
    return addressOf(&gAPCallPcmDump);
}

// "V <message>" or "D <message>" for each line of @p tag, in order.
std::vector<std::string> linesOf(const LogCapture& log, const std::string& tag) {
    std::vector<std::string> out;
    for (const LogLine& line : log.lines()) {
        if (line.tag != tag) continue;
        out.push_back((line.priority == 2   ? "V "
                       : line.priority == 3 ? "D "
                                            : "? ") +
                      line.message);
    }
    return out;
}

std::string recDir(int number) {
    return dumpDir() + "/rec_" + std::to_string(number);
}
std::string apCallDir(int number) {
    return dumpDir() + "/apcall_" + std::to_string(number);
}

// Main dumper lines.
std::string makeDirFailed(const std::string& dir) {
    return "V makeDir is failed, " + dir + " [" + mainAddress() + "]";
}
std::string makeDirCreated(const std::string& dir) {
    return "V makeDir create, " + dir + " [" + mainAddress() + "]";
}
std::string couldNotOpen(const std::string& path) {
    return "D could not open fileName " + path + " [" + mainAddress() + "]";
}
std::string created(const std::string& path) {
    return "D create fileName " + path + " [" + mainAddress() + "]";
}
// AP-call dumper lines: two blanks and the address, no brackets.
std::string apCallCouldNotOpen(const std::string& path) {
    return "D could not open fileName " + path + "  " + apCallAddress();
}
std::string apCallCreated(const std::string& path) {
    return "D create fileName " + path + "  " + apCallAddress();
}
std::string apCallStartFailed(int number, int error) {
    return "D setAPDumpState() could not enable pcm dump, " + apCallDir(number) + " (errno " +
           std::to_string(error) + ")";
}

// Forced debug-use writes at the track point: written by the main dumper whatever the switches.
void forcedWrite(const char* label, const std::string& bytes) {
    orv_pcm_writec(bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_USE_DEBUG,
                   PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 0, 0, 0, label);
}
void forcedStop(const char* label) {
    orv_pcm_stopc(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, label);
}
std::string forcedPath(const char* label) {
    return dumpDir() + "/debug_track_" + label + ".pcm";
}

// Ends the main dumper's open-failure latch without closing the track point's files.
void endLatch() {
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);
}

// ---- The dump directory cannot be made ----

struct UncreatableCase {
    const char* name;
    bool parentIsFile;  // <root>/data/vendor/log a regular file, else missing
};
// Named by its case name where gtest prints a parameter.
void PrintTo(const UncreatableCase& c, std::ostream* os) {
    *os << c.name;
}

class DumpDirUncreatable : public RootTest, public ::testing::WithParamInterface<UncreatableCase> {
  protected:
    void SetUp() override {
        resetRoot(false);
        const std::string parent = root() + "/data/vendor/log";
        removeTree(parent);
        if (GetParam().parentIsFile) writeFile(parent, "not a directory");
        mLog.clear();
    }
    void removeCause() {
        removeTree(root() + "/data/vendor/log");
        makeDirs(root() + "/data/vendor/log");
    }
};

TEST_P(DumpDirUncreatable, WriteLatchesUntilPointOffAfterCauseIsGone) {
    forcedWrite("a", "first");
    EXPECT_EQ(std::vector<std::string>{makeDirFailed(dumpDir())}, linesOf(mLog, kMainTag));
    mLog.clear();
    forcedWrite("b", "second");  // latched: not even tried
    EXPECT_TRUE(mLog.lines().empty());

    removeCause();
    forcedWrite("b", "third");  // the latch outlives the cause
    EXPECT_TRUE(mLog.lines().empty());
    EXPECT_FALSE(exists(dumpDir()));

    endLatch();
    forcedWrite("b", "fourth");
    EXPECT_EQ((std::vector<std::string>{makeDirCreated(dumpDir()), created(forcedPath("b"))}),
              linesOf(mLog, kMainTag));
    forcedStop("b");
    EXPECT_EQ("fourth", readFile(forcedPath("b")));
    EXPECT_EQ(0666, modeOf(forcedPath("b")));
    EXPECT_EQ(0777, modeOf(dumpDir()));
}

TEST_P(DumpDirUncreatable, RecordStartIsDroppedAndRetried) {
    orv_rec_pcm_set_dumpstate(3, PCM_DUMP_POINT_PROXY);
    EXPECT_EQ((std::vector<std::string>{makeDirFailed(recDir(3)), makeDirFailed(dumpDir())}),
              linesOf(mLog, kMainTag));
    orv_rec_pcm_dump("r", "lost", 4, PCM_DUMP_POINT_PROXY);  // no record dump runs

    removeCause();
    mLog.clear();
    // The record directory still cannot be made, but the dump directory now is.
    orv_rec_pcm_set_dumpstate(3, PCM_DUMP_POINT_PROXY);
    EXPECT_EQ((std::vector<std::string>{makeDirFailed(recDir(3)), makeDirCreated(dumpDir())}),
              linesOf(mLog, kMainTag));
    mLog.clear();
    orv_rec_pcm_set_dumpstate(3, PCM_DUMP_POINT_PROXY);
    EXPECT_EQ((std::vector<std::string>{makeDirCreated(recDir(3)),
                                        "D setRecDumpState enable pcm dump, " + recDir(3)}),
              linesOf(mLog, kMainTag));
    orv_rec_pcm_dump("r", "kept", 4, PCM_DUMP_POINT_PROXY);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);  // closes the record file
    EXPECT_EQ("kept", readFile(recDir(3) + "/r.pcm"));
}

TEST_P(DumpDirUncreatable, APCallStartIsDroppedAndLogged) {
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    EXPECT_EQ(std::vector<std::string>{apCallStartFailed(
                      1, GetParam().parentIsFile ? ENOTDIR : ENOENT)},
              linesOf(mLog, kAPCallTag));
    mLog.clear();

    removeCause();
    makeDirs(dumpDir());
    // Not active: a track buffer reaches no AP-call file (nor tries to).
    orv_pcm_writec("x", 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "s");
    EXPECT_TRUE(linesOf(mLog, kAPCallTag).empty());
    EXPECT_TRUE(listDir(dumpDir()).empty());

    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    orv_pcm_writec("now", 3, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "s");
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
    EXPECT_EQ("now", readFile(apCallDir(1) + "/playback_track_s.pcm"));
}

const UncreatableCase kUncreatableCases[] = {
        {"ParentMissing", false},
        {"ParentIsRegularFile", true},
};

INSTANTIATE_TEST_SUITE_P(Cause, DumpDirUncreatable, ::testing::ValuesIn(kUncreatableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A regular file in place of the dump directory ----

using DumpDirFault = RootTest;

TEST_F(DumpDirFault, RegularFileInPlaceLatchesWithoutMakeDirLine) {
    removeTree(dumpDir());
    writeFile(dumpDir(), "squatter");
    mLog.clear();
    forcedWrite("a", "first");
    EXPECT_EQ(std::vector<std::string>{couldNotOpen(forcedPath("a"))}, linesOf(mLog, kMainTag));
    mLog.clear();
    forcedWrite("b", "second");
    orv_rec_pcm_set_dumpstate(2, PCM_DUMP_POINT_PROXY);  // the dump directory "exists"
    EXPECT_EQ(std::vector<std::string>{makeDirFailed(recDir(2))}, linesOf(mLog, kMainTag));
    orv_ap_call_pcm_set_dumpstate(2, PCM_DUMP_POINT_TRACK);
    EXPECT_EQ(std::vector<std::string>{apCallStartFailed(2, ENOTDIR)}, linesOf(mLog, kAPCallTag));
    EXPECT_EQ("squatter", readFile(dumpDir()));

    removeTree(dumpDir());
    endLatch();
    mLog.clear();
    forcedWrite("b", "third");
    EXPECT_EQ((std::vector<std::string>{makeDirCreated(dumpDir()), created(forcedPath("b"))}),
              linesOf(mLog, kMainTag));
    forcedStop("b");
    EXPECT_EQ("third", readFile(forcedPath("b")));
}

TEST_F(DumpDirFault, RemovedWhileFilesAreOpen) {
    forcedWrite("a", "one");
    removeTree(dumpDir());
    mLog.clear();
    forcedWrite("a", "two");  // the open stream takes it, into the unlinked file
    EXPECT_TRUE(mLog.lines().empty());
    const auto open = orv_probe::openFilesUnder(forcedPath("a"));
    ASSERT_EQ(1u, open.size());
    EXPECT_EQ(forcedPath("a") + " (deleted)", open[0].target);

    forcedWrite("b", "new");  // a new stream makes the directory again
    EXPECT_EQ((std::vector<std::string>{makeDirCreated(dumpDir()), created(forcedPath("b"))}),
              linesOf(mLog, kMainTag));
    forcedStop("b");
    EXPECT_EQ("new", readFile(forcedPath("b")));
    EXPECT_FALSE(exists(forcedPath("a")));

    forcedStop("a");
    EXPECT_TRUE(orv_probe::openFilesUnder(forcedPath("a")).empty());
    mLog.clear();
    forcedWrite("a", "again");
    EXPECT_EQ(std::vector<std::string>{created(forcedPath("a"))}, linesOf(mLog, kMainTag));
    forcedStop("a");
    EXPECT_EQ("again", readFile(forcedPath("a")));
}

// ---- The three writers, for the tests that run each of them ----

void recWrite(const char* name, const std::string& bytes) {
    orv_rec_pcm_dump(name, bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_POINT_PROXY);
}

void trackWrite(const char* label, const std::string& bytes) {
    orv_pcm_writec(bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_USE_PLAYBACK,
                   PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, label);
}

enum class Writer { kMain, kRecord, kAPCall };

// Where a writer puts the stream @p label, how it is started, fed and closed.
std::string writerPath(Writer writer, const char* label) {
    switch (writer) {
        case Writer::kMain:
            return forcedPath(label);
        case Writer::kRecord:
            return recDir(1) + "/" + label + ".pcm";
        case Writer::kAPCall:
            return apCallDir(1) + "/playback_track_" + label + ".pcm";
    }
    return "";
}
void startWriter(Writer writer) {
    if (writer == Writer::kRecord) orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    if (writer == Writer::kAPCall) orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
}
void writeWith(Writer writer, const char* label, const std::string& bytes) {
    switch (writer) {
        case Writer::kMain:
            forcedWrite(label, bytes);
            break;
        case Writer::kRecord:
            recWrite(label, bytes);
            break;
        case Writer::kAPCall:
            trackWrite(label, bytes);
            break;
    }
}
// Closes the writer's files (for the main dumper, those of @p labels).
void finishWriter(Writer writer, std::initializer_list<const char*> labels) {
    switch (writer) {
        case Writer::kMain:
            for (const char* label : labels) forcedStop(label);
            break;
        case Writer::kRecord:
            orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);
            break;
        case Writer::kAPCall:
            orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
            break;
    }
}
std::string couldNotOpenLine(Writer writer, const std::string& path) {
    return writer == Writer::kAPCall ? apCallCouldNotOpen(path) : couldNotOpen(path);
}
std::string createdLine(Writer writer, const std::string& path) {
    return writer == Writer::kAPCall ? apCallCreated(path) : created(path);
}
const std::string& tagOf(Writer writer) {
    return writer == Writer::kAPCall ? kAPCallTag : kMainTag;
}

// ---- Record and AP-call directories removed mid-dump by command 24 ----

// The lines command 24 makes the dumper of @p writer log (under its tag).
std::vector<std::string> deleteSubdirsLines(Writer writer) {
    if (writer == Writer::kAPCall) return {"D deleteDumpFiles delete all pcm dump files"};
    std::vector<std::string> lines = {"D deleteRecAllFiles delete all pcm dump files [" +
                                      mainAddress() + "]"};
    for (int number : {1999, 1, 2, 3, 4}) {
        lines.push_back("V deleteRecAllFiles remove sub directory : " + recDir(number));
    }
    return lines;
}

// The directory of the record or AP-call dump 1 that @p writer writes into.
std::string dumpDirOf(Writer writer) {
    return writer == Writer::kAPCall ? apCallDir(1) : recDir(1);
}

// "<tag>\t<V|D> <message>" for each line of either dumper, in order.
std::vector<std::string> linesOfBoth(const LogCapture& log) {
    std::vector<std::string> out;
    for (const LogLine& line : log.lines()) {
        if (line.tag != kMainTag && line.tag != kAPCallTag) continue;
        out.push_back(line.tag + "\t" + (line.priority == 2 ? "V " : "D ") + line.message);
    }
    return out;
}

struct SubdirCase {
    const char* name;
    Writer writer;  // the record or the AP-call writer, whose dump 1 runs
};
// Named by its case name where gtest prints a parameter.
void PrintTo(const SubdirCase& c, std::ostream* os) {
    *os << c.name;
}

class SubdirRemovedMidDump : public RootTest, public ::testing::WithParamInterface<SubdirCase> {};

// The dump runs on with its directory gone: every buffer tries to open its file there and logs
// that it could not, no failure latches anything (another stream of the dump and the main
// dumper's forced streams are tried and written as ever), and a directory made again at the
// path is another directory, which only a new start writes into.
TEST_P(SubdirRemovedMidDump, EachBufferIsLoggedUntilANewStart) {
    const Writer writer = GetParam().writer;
    const std::string tag = tagOf(writer);
    auto tagged = [&tag](const std::string& line) { return tag + "\t" + line; };
    startWriter(writer);
    writeWith(writer, "r", "before");
    mLog.clear();
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    EXPECT_EQ(deleteSubdirsLines(writer), linesOf(mLog, tag));
    EXPECT_FALSE(exists(dumpDirOf(writer)));

    mLog.clear();
    writeWith(writer, "r", "lost1");
    writeWith(writer, "r", "lost2");
    writeWith(writer, "s", "lost3");
    forcedWrite("main", "fine");
    const std::string path = writerPath(writer, "r");
    std::vector<std::string> expected = {tagged(couldNotOpenLine(writer, path)),
                                         tagged(couldNotOpenLine(writer, path)),
                                         tagged(couldNotOpenLine(writer, writerPath(writer, "s"))),
                                         kMainTag + "\t" + created(forcedPath("main"))};
    // An AP-call dump takes every buffer while it runs, the main dumper's forced ones too.
    if (writer == Writer::kAPCall) {
        expected.push_back(tagged(apCallCouldNotOpen(apCallDir(1) + "/debug_track_main.pcm")));
    }
    EXPECT_EQ(expected, linesOfBoth(mLog));

    makeDirs(dumpDirOf(writer));
    mLog.clear();
    writeWith(writer, "r", "still lost");
    EXPECT_EQ(std::vector<std::string>{tagged(couldNotOpenLine(writer, path))}, linesOfBoth(mLog));
    startWriter(writer);
    mLog.clear();
    writeWith(writer, "r", "back");
    EXPECT_EQ(std::vector<std::string>{tagged(createdLine(writer, path))}, linesOfBoth(mLog));
    finishWriter(writer, {});
    EXPECT_EQ("back", readFile(path));
    forcedStop("main");
    EXPECT_EQ("fine", readFile(forcedPath("main")));
}

const SubdirCase kSubdirCases[] = {
        {"RecordDump", Writer::kRecord},
        {"APCallDump", Writer::kAPCall},
};

INSTANTIATE_TEST_SUITE_P(Writer, SubdirRemovedMidDump, ::testing::ValuesIn(kSubdirCases),
                         [](const auto& info) { return std::string(info.param.name); });

using SubdirRemoved = RootTest;

TEST_F(SubdirRemoved, RecordBuffersDroppedMeanwhileStillCountAgainstTheCap) {
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    recWrite("r", std::string(REC_DUMP_MAX_BYTES, 'x'));  // dropped, but the cap is reached
    makeDirs(recDir(1));
    mLog.clear();
    recWrite("r", "y");  // one byte past the cap ends the record dump
    recWrite("r", "z");
    EXPECT_TRUE(mLog.lines().empty());
    EXPECT_TRUE(listDir(recDir(1)).empty());

    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);  // a new start counts from 0
    recWrite("r", "fresh");
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);
    EXPECT_EQ("fresh", readFile(recDir(1) + "/r.pcm"));
}

// ---- A full disk: each file may grow to a limit only ----

struct DiskFullCase {
    const char* name;
    Writer writer;
};
// Named by its case name where gtest prints a parameter.
void PrintTo(const DiskFullCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr rlim_t kFileSizeLimit = 64 * 1024;

struct ChildResult {
    int status;
    std::vector<std::string> lines;
};

// Runs @p body in a child process; returns its wait status and the log lines it captured, one
// "<tag>\t<V|D> <message>" each.
ChildResult runInChild(LogCapture& log, const std::function<void()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return {-1, {}};
    // The test's own output only, so that the child does not print it again; the library's
    // streams are left alone, as a host would leave them.
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        log.clear();
        body();
        std::string report;
        for (const LogLine& line : log.lines()) {
            report += line.tag + "\t" + (line.priority == 2 ? "V " : "D ") + line.message + "\n";
        }
        for (size_t done = 0; done < report.size();) {
            const ssize_t written = write(channel[1], report.data() + done, report.size() - done);
            if (written <= 0) _exit(2);
            done += static_cast<size_t>(written);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char chunk[4096];
    for (ssize_t got; (got = read(channel[0], chunk, sizeof(chunk))) > 0;)
        report.append(chunk, got);
    close(channel[0]);
    int status = -1;
    waitpid(child, &status, 0);
    ChildResult result{status, {}};
    for (size_t begin = 0, end; (end = report.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
        result.lines.push_back(report.substr(begin, end - begin));
    }
    return result;
}

class DiskFull : public RootTest, public ::testing::WithParamInterface<DiskFullCase> {};

// Phase one writes four times the limit; phase two, after the limit is lifted, more into the
// same open stream.
std::string phaseBytes(int phase) {
    return byteRamp(4 * kFileSizeLimit, phase == 1 ? 0 : 101);
}
constexpr size_t kChunkBytes = 3000;

// The file keeps whole buffers only: what a full disk refused is cut back to the end of the last
// buffer that fitted, the loss is logged once, and the stream goes on from there once there is
// room, so that every later frame lies where it should (6-byte frames here: 24-bit stereo).
TEST_P(DiskFull, TheFileKeepsWholeBuffersAndTheStreamWritesAgainOnceThereIsRoom) {
    const Writer writer = GetParam().writer;
    const std::string path = writerPath(writer, "full");
    const ChildResult result = runInChild(mLog, [writer] {
        startWriter(writer);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        const struct rlimit unlimited = limit;
        limit.rlim_cur = kFileSizeLimit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        for (int phase = 1; phase <= 2; ++phase) {
            const std::string bytes = phaseBytes(phase);
            for (size_t offset = 0; offset < bytes.size(); offset += kChunkBytes) {
                writeWith(writer, "full", bytes.substr(offset, kChunkBytes));
            }
            if (phase == 1 && setrlimit(RLIMIT_FSIZE, &unlimited) != 0) _exit(4);
        }
        finishWriter(writer, {"full"});
    });
    ASSERT_TRUE(WIFEXITED(result.status)) << "child ended by signal " << WTERMSIG(result.status);
    ASSERT_EQ(0, WEXITSTATUS(result.status));

    const size_t keptBytes = kFileSizeLimit / kChunkBytes * kChunkBytes;
    std::vector<std::string> fileLines;
    for (const std::string& line : result.lines) {
        if (line.find("fileName") != std::string::npos) fileLines.push_back(line);
    }
    const std::string lossLine =
            writer == Writer::kAPCall
                    ? "D could not write fileName " + path + ", kept " + std::to_string(keptBytes) +
                              " bytes  " + apCallAddress()
                    : "D could not write fileName " + path + ", kept " + std::to_string(keptBytes) +
                              " bytes [" + mainAddress() + "]";
    EXPECT_EQ((std::vector<std::string>{tagOf(writer) + "\t" + createdLine(writer, path),
                                        tagOf(writer) + "\t" + lossLine}),
              fileLines);

    // Every buffer of phase one that still fitted whole under the limit (the first that did not
    // is cut away, later small ones may fit), then all of phase two. Compared, not printed.
    std::string expected;
    const std::string first = phaseBytes(1);
    for (size_t offset = 0; offset < first.size(); offset += kChunkBytes) {
        const std::string chunk = first.substr(offset, kChunkBytes);
        if (expected.size() + chunk.size() <= kFileSizeLimit) expected += chunk;
    }
    expected += phaseBytes(2);
    const std::string content = readFile(path);
    EXPECT_EQ(expected.size(), content.size());
    EXPECT_TRUE(expected == content) << "the file is not the whole buffers that fitted";
    EXPECT_EQ(0666, modeOf(path));
}

const DiskFullCase kDiskFullCases[] = {
        {"MainDumper", Writer::kMain},
        {"RecordDump", Writer::kRecord},
        {"APCallDump", Writer::kAPCall},
};

INSTANTIATE_TEST_SUITE_P(Writer, DiskFull, ::testing::ValuesIn(kDiskFullCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- One dump file that cannot be opened while others can ----

// A directory at the file's name: a link or a FIFO there would be replaced by a fresh file
// (tests/hostile), but a directory is never removed to make room.
struct UnopenableCase {
    const char* name;
    Writer writer;
};
// Named by its case name where gtest prints a parameter.
void PrintTo(const UnopenableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnopenableFile : public RootTest, public ::testing::WithParamInterface<UnopenableCase> {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        startWriter(GetParam().writer);
    }
    std::string path(const char* label) const { return writerPath(GetParam().writer, label); }
    void write(const char* label, const std::string& bytes) const {
        writeWith(GetParam().writer, label, bytes);
    }
    std::string failLine(const char* label) const {
        return couldNotOpenLine(GetParam().writer, path(label));
    }
    std::string createLine(const char* label) const {
        return createdLine(GetParam().writer, path(label));
    }
    std::vector<std::string> lines() const { return linesOf(mLog, tagOf(GetParam().writer)); }
    static void plant(const std::string& at) { makeDirs(at); }
};

// The name alone fails: every other stream opens as ever. The main dumper tries the name again
// once its point is switched off or a command comes; the record and AP-call dumps with every
// buffer.
TEST_P(UnopenableFile, OthersAreWrittenAndItOpensOnceCleared) {
    const bool marksTheName = GetParam().writer == Writer::kMain;
    plant(path("bad"));
    mLog.clear();
    write("bad", "lost");
    EXPECT_EQ(std::vector<std::string>{failLine("bad")}, lines());

    mLog.clear();
    write("good", "good1");
    EXPECT_EQ(std::vector<std::string>{createLine("good")}, lines());

    mLog.clear();
    write("bad", "lost again");
    write("good", "good2");
    if (marksTheName) {
        EXPECT_TRUE(lines().empty());
    } else {
        EXPECT_EQ(std::vector<std::string>{failLine("bad")}, lines());
    }

    removeTree(path("bad"));  // the cause is gone
    if (marksTheName) endLatch();
    mLog.clear();
    write("bad", "opened");
    write("good", "good3");
    EXPECT_EQ(std::vector<std::string>{createLine("bad")}, lines());
    finishWriter(GetParam().writer, {"good", "bad"});
    EXPECT_EQ("opened", readFile(path("bad")));
    EXPECT_EQ("good1good2good3", readFile(path("good")));
}

const UnopenableCase kUnopenableCases[] = {
        {"MainDirectory", Writer::kMain},
        {"RecordDirectory", Writer::kRecord},
        {"APCallDirectory", Writer::kAPCall},
};

INSTANTIATE_TEST_SUITE_P(Planted, UnopenableFile, ::testing::ValuesIn(kUnopenableCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
