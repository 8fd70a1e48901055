// Faults of the file system under the dumpers: a dump directory that cannot be made, a file in
// its place, directories removed while files are open or while a dump runs, a full disk, and a
// single dump file that cannot be opened. Each test checks that the library survives, logs what
// it says it logs, and writes again once the cause is gone.

#include <OrvCoreUtils.h>

#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <log/log.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ChildProcess.h"
#include "DumpPaths.h"
#include "DumpWriters.h"
#include "DumperLines.h"
#include "FsProbe.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;

// The lines of the dumpers whose tags are @p tags, in order, as LogCapture::tagged() shows them.
std::vector<std::string> linesOf(const LogCapture& log, std::initializer_list<const char*> tags) {
    std::vector<std::string> out;
    for (const LogLine& line : log.lines()) {
        for (const char* tag : tags) {
            if (line.tag == tag) out.push_back(taggedLine(line.priority, line.tag, line.message));
        }
    }
    return out;
}
// @p message at DEBUG, or at VERBOSE, under the tag of the dumper @p lines speaks for.
std::string debugLine(const DumperLines& lines, const std::string& message) {
    return taggedLine(ANDROID_LOG_DEBUG, lines.tag(), message);
}
std::string verboseLine(const DumperLines& lines, const std::string& message) {
    return taggedLine(ANDROID_LOG_VERBOSE, lines.tag(), message);
}

// The process-wide dumpers' lines.
const DumperLines& mainDumper() {
    static const DumperLines lines = DumperLines::main();
    return lines;
}
const DumperLines& apCallDumper() {
    static const DumperLines lines = DumperLines::apCall();
    return lines;
}

// The lines the fault tests expect most, in the form linesOf() shows them.
std::string makeDirFailed(const std::string& dir) {
    return verboseLine(mainDumper(), mainDumper().makeDirFailed(dir));
}
std::string makeDirCreated(const std::string& dir) {
    return verboseLine(mainDumper(), mainDumper().makeDirCreated(dir));
}
std::string created(const DumperLines& lines, const std::string& path) {
    return debugLine(lines, lines.create(path));
}
std::string couldNotOpen(const DumperLines& lines, const std::string& path) {
    return debugLine(lines, lines.couldNotOpen(path));
}

// The lines of a forced write of @p label that found no dump directory: it makes the directory,
// then the file.
std::vector<std::string> dumpDirAndFileCreated(const std::string& label) {
    return {makeDirCreated(dumpDir()), created(mainDumper(), forcedPath(label))};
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
    EXPECT_EQ(std::vector<std::string>{makeDirFailed(dumpDir())}, linesOf(mLog, {kMainTag}));
    mLog.clear();
    forcedWrite("b", "second");  // latched: not even tried
    EXPECT_TRUE(mLog.lines().empty());

    removeCause();
    forcedWrite("b", "third");  // the latch outlives the cause
    EXPECT_TRUE(mLog.lines().empty());
    EXPECT_FALSE(exists(dumpDir()));

    endLatch();
    forcedWrite("b", "fourth");
    EXPECT_EQ(dumpDirAndFileCreated("b"), linesOf(mLog, {kMainTag}));
    forcedStop("b");
    EXPECT_EQ("fourth", readFile(forcedPath("b")));
    EXPECT_EQ(0666, modeOf(forcedPath("b")));
    EXPECT_EQ(0777, modeOf(dumpDir()));
}

TEST_P(DumpDirUncreatable, RecordStartIsDroppedAndRetried) {
    orv_rec_pcm_set_dumpstate(3, PCM_DUMP_POINT_PROXY);
    EXPECT_EQ((std::vector<std::string>{makeDirFailed(recDir(3)), makeDirFailed(dumpDir())}),
              linesOf(mLog, {kMainTag}));
    orv_rec_pcm_dump("r", "lost", 4, PCM_DUMP_POINT_PROXY);  // no record dump runs

    removeCause();
    mLog.clear();
    // The record directory still cannot be made, but the dump directory now is.
    orv_rec_pcm_set_dumpstate(3, PCM_DUMP_POINT_PROXY);
    EXPECT_EQ((std::vector<std::string>{makeDirFailed(recDir(3)), makeDirCreated(dumpDir())}),
              linesOf(mLog, {kMainTag}));
    mLog.clear();
    orv_rec_pcm_set_dumpstate(3, PCM_DUMP_POINT_PROXY);
    EXPECT_EQ((std::vector<std::string>{makeDirCreated(recDir(3)),
                                        debugLine(mainDumper(), recEnableMessage(3))}),
              linesOf(mLog, {kMainTag}));
    orv_rec_pcm_dump("r", "kept", 4, PCM_DUMP_POINT_PROXY);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF);  // closes the record file
    EXPECT_EQ("kept", readFile(recPath(3, "r")));
}

TEST_P(DumpDirUncreatable, APCallStartIsDroppedAndLogged) {
    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    EXPECT_EQ(std::vector<std::string>{debugLine(
                      apCallDumper(),
                      apCallStartFailedMessage(1, GetParam().parentIsFile ? ENOTDIR : ENOENT))},
              linesOf(mLog, {kAPCallTag}));
    mLog.clear();

    removeCause();
    makeDirs(dumpDir());
    // Not active: a track buffer reaches no AP-call file (nor tries to).
    orv_pcm_writec("x", 1, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "s");
    EXPECT_TRUE(linesOf(mLog, {kAPCallTag}).empty());
    EXPECT_TRUE(listDir(dumpDir()).empty());

    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
    orv_pcm_writec("now", 3, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "s");
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
    EXPECT_EQ("now", readFile(apCallPath(1, "playback_track_s")));
}

const UncreatableCase kUncreatableCases[] = {
        {"ParentMissing", false},
        {"ParentIsRegularFile", true},
};

INSTANTIATE_TEST_SUITE_P(Cause, DumpDirUncreatable, ::testing::ValuesIn(kUncreatableCases),
                         CaseName());

// ---- A regular file in place of the dump directory ----

using DumpDirFault = RootTest;

TEST_F(DumpDirFault, RegularFileInPlaceLatchesWithoutMakeDirLine) {
    removeTree(dumpDir());
    writeFile(dumpDir(), "squatter");
    mLog.clear();
    forcedWrite("a", "first");
    EXPECT_EQ(std::vector<std::string>{couldNotOpen(mainDumper(), forcedPath("a"))},
              linesOf(mLog, {kMainTag}));
    mLog.clear();
    forcedWrite("b", "second");
    orv_rec_pcm_set_dumpstate(2, PCM_DUMP_POINT_PROXY);  // the dump directory "exists"
    EXPECT_EQ(std::vector<std::string>{makeDirFailed(recDir(2))}, linesOf(mLog, {kMainTag}));
    orv_ap_call_pcm_set_dumpstate(2, PCM_DUMP_POINT_TRACK);
    EXPECT_EQ(std::vector<std::string>{debugLine(apCallDumper(),
                                                 apCallStartFailedMessage(2, ENOTDIR))},
              linesOf(mLog, {kAPCallTag}));
    EXPECT_EQ("squatter", readFile(dumpDir()));

    removeTree(dumpDir());
    endLatch();
    mLog.clear();
    forcedWrite("b", "third");
    EXPECT_EQ(dumpDirAndFileCreated("b"), linesOf(mLog, {kMainTag}));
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
    EXPECT_EQ(dumpDirAndFileCreated("b"), linesOf(mLog, {kMainTag}));
    forcedStop("b");
    EXPECT_EQ("new", readFile(forcedPath("b")));
    EXPECT_FALSE(exists(forcedPath("a")));

    forcedStop("a");
    EXPECT_TRUE(orv_probe::openFilesUnder(forcedPath("a")).empty());
    mLog.clear();
    forcedWrite("a", "again");
    EXPECT_EQ(std::vector<std::string>{created(mainDumper(), forcedPath("a"))},
              linesOf(mLog, {kMainTag}));
    forcedStop("a");
    EXPECT_EQ("again", readFile(forcedPath("a")));
}

// ---- Record and AP-call directories removed mid-dump by command 24 ----

// The lines command 24 makes the dumper of @p writer log (under its tag).
std::vector<std::string> deleteSubdirsLines(Writer writer) {
    if (writer == Writer::kAPCall) return {debugLine(apCallDumper(), apCallDeleteAllMessage())};
    std::vector<std::string> lines = {debugLine(mainDumper(), mainDumper().recDeleteAll())};
    for (int number : {1999, 1, 2, 3, 4}) {
        lines.push_back(verboseLine(mainDumper(), recRemoveSubdirMessage(recDir(number))));
    }
    return lines;
}

// The directory of the record or AP-call dump 1 that @p writer writes into.
std::string dumpDirOf(Writer writer) {
    return writer == Writer::kAPCall ? apCallDir(1) : recDir(1);
}

struct SubdirCase {
    const char* name;
    Writer writer;  // the record or the AP-call writer, whose dump 1 runs
};

class SubdirRemovedMidDump : public RootTest, public ::testing::WithParamInterface<SubdirCase> {};

// The dump runs on with its directory gone: every buffer tries to open its file there and logs
// that it could not, no failure latches anything (another stream of the dump and the main
// dumper's forced streams are tried and written as ever), and a directory made again at the
// path is another directory, which only a new start writes into.
TEST_P(SubdirRemovedMidDump, EachBufferIsLoggedUntilANewStart) {
    const DumpWriter& dump = dumpWriter(GetParam().writer);
    const DumperLines lines = dump.lines();
    dump.start();
    dump.write("r", "before");
    mLog.clear();
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    EXPECT_EQ(deleteSubdirsLines(dump.writer), linesOf(mLog, {lines.tag()}));
    EXPECT_FALSE(exists(dumpDirOf(dump.writer)));

    mLog.clear();
    dump.write("r", "lost1");
    dump.write("r", "lost2");
    dump.write("s", "lost3");
    forcedWrite("main", "fine");
    const std::string path = dump.path("r");
    std::vector<std::string> expected = {couldNotOpen(lines, path), couldNotOpen(lines, path),
                                         couldNotOpen(lines, dump.path("s")),
                                         created(mainDumper(), forcedPath("main"))};
    // An AP-call dump takes every buffer while it runs, the main dumper's forced ones too.
    if (dump.writer == Writer::kAPCall) {
        expected.push_back(couldNotOpen(lines, apCallPath(1, "debug_track_main")));
    }
    EXPECT_EQ(expected, linesOf(mLog, {kMainTag, kAPCallTag}));

    makeDirs(dumpDirOf(dump.writer));
    mLog.clear();
    dump.write("r", "still lost");
    EXPECT_EQ(std::vector<std::string>{couldNotOpen(lines, path)},
              linesOf(mLog, {kMainTag, kAPCallTag}));
    dump.start();
    mLog.clear();
    dump.write("r", "back");
    EXPECT_EQ(std::vector<std::string>{created(lines, path)},
              linesOf(mLog, {kMainTag, kAPCallTag}));
    dump.stop("r");
    EXPECT_EQ("back", readFile(path));
    forcedStop("main");
    EXPECT_EQ("fine", readFile(forcedPath("main")));
}

const SubdirCase kSubdirCases[] = {
        {"RecordDump", Writer::kRecord},
        {"APCallDump", Writer::kAPCall},
};

INSTANTIATE_TEST_SUITE_P(Writer, SubdirRemovedMidDump, ::testing::ValuesIn(kSubdirCases),
                         CaseName());

using SubdirRemoved = RootTest;

TEST_F(SubdirRemoved, RecordBuffersDroppedMeanwhileStillCountAgainstTheCap) {
    const DumpWriter& record = dumpWriter(Writer::kRecord);
    record.start();
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_SUBDIRS);
    record.write("r", std::string(REC_DUMP_MAX_BYTES, 'x'));  // dropped, but the cap is reached
    makeDirs(recDir(1));
    mLog.clear();
    record.write("r", "y");  // one byte past the cap ends the record dump
    record.write("r", "z");
    EXPECT_TRUE(mLog.lines().empty());
    EXPECT_TRUE(listDir(recDir(1)).empty());

    record.start();  // a new start counts from 0
    record.write("r", "fresh");
    record.stop("r");
    EXPECT_EQ("fresh", readFile(record.path("r")));
}

// ---- A full disk: each file may grow to a limit only ----

struct DiskFullCase {
    const char* name;
    Writer writer;
};

constexpr rlim_t kFileSizeLimit = 64 * 1024;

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
    const DumpWriter& dump = dumpWriter(GetParam().writer);
    const DumperLines lines = dump.lines();
    const std::string path = dump.path("full");
    // The child reports the lines it logged, one a line.
    const ChildOutcome child = runChild([this, &dump](int reportFd) {
        mLog.clear();
        dump.start();
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        const struct rlimit unlimited = limit;
        limit.rlim_cur = kFileSizeLimit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        for (int phase = 1; phase <= 2; ++phase) {
            const std::string bytes = phaseBytes(phase);
            for (size_t offset = 0; offset < bytes.size(); offset += kChunkBytes) {
                dump.write("full", bytes.substr(offset, kChunkBytes));
            }
            if (phase == 1 && setrlimit(RLIMIT_FSIZE, &unlimited) != 0) return 4;
        }
        dump.stop("full");
        std::string report;
        for (const std::string& line : linesOf(mLog, {kMainTag, kAPCallTag})) report += line + "\n";
        writeReport(reportFd, report);
        return 0;
    });
    ASSERT_TRUE(child.exitedWith(0)) << child.describe();

    const size_t keptBytes = kFileSizeLimit / kChunkBytes * kChunkBytes;
    std::vector<std::string> fileLines;
    for (size_t begin = 0, end; (end = child.report.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
        const std::string line = child.report.substr(begin, end - begin);
        if (line.find("fileName") != std::string::npos) fileLines.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string>{created(lines, path),
                                        debugLine(lines, lines.couldNotWrite(path, keptBytes))}),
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

INSTANTIATE_TEST_SUITE_P(Writer, DiskFull, ::testing::ValuesIn(kDiskFullCases), CaseName());

// ---- One dump file that cannot be opened while others can ----

// A directory at the file's name: a link or a FIFO there would be replaced by a fresh file
// (tests/hostile), but a directory is never removed to make room.
struct UnopenableCase {
    const char* name;
    Writer writer;
};

class UnopenableFile : public RootTest, public ::testing::WithParamInterface<UnopenableCase> {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        dump().start();
    }
    static const DumpWriter& dump() { return dumpWriter(GetParam().writer); }
    static std::string path(const char* label) { return dump().path(label); }
    static std::string failLine(const char* label) {
        return couldNotOpen(dump().lines(), path(label));
    }
    static std::string createLine(const char* label) {
        return created(dump().lines(), path(label));
    }
    std::vector<std::string> lines() const { return linesOf(mLog, {dump().lines().tag()}); }
    static void plant(const std::string& at) { makeDirs(at); }
};

// The name alone fails: every other stream opens as ever. The main dumper tries the name again
// once its point is switched off or a command comes; the record and AP-call dumps with every
// buffer.
TEST_P(UnopenableFile, OthersAreWrittenAndItOpensOnceCleared) {
    const bool marksTheName = GetParam().writer == Writer::kMain;
    plant(path("bad"));
    mLog.clear();
    dump().write("bad", "lost");
    EXPECT_EQ(std::vector<std::string>{failLine("bad")}, lines());

    mLog.clear();
    dump().write("good", "good1");
    EXPECT_EQ(std::vector<std::string>{createLine("good")}, lines());

    mLog.clear();
    dump().write("bad", "lost again");
    dump().write("good", "good2");
    if (marksTheName) {
        EXPECT_TRUE(lines().empty());
    } else {
        EXPECT_EQ(std::vector<std::string>{failLine("bad")}, lines());
    }

    removeTree(path("bad"));  // the cause is gone
    if (marksTheName) endLatch();
    mLog.clear();
    dump().write("bad", "opened");
    dump().write("good", "good3");
    EXPECT_EQ(std::vector<std::string>{createLine("bad")}, lines());
    dump().stop("good");
    dump().stop("bad");
    EXPECT_EQ("opened", readFile(path("bad")));
    EXPECT_EQ("good1good2good3", readFile(path("good")));
}

const UnopenableCase kUnopenableCases[] = {
        {"MainDirectory", Writer::kMain},
        {"RecordDirectory", Writer::kRecord},
        {"APCallDirectory", Writer::kAPCall},
};

INSTANTIATE_TEST_SUITE_P(Planted, UnopenableFile, ::testing::ValuesIn(kUnopenableCases),
                         CaseName());

}  // namespace
