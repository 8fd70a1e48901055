// The record dump: starting, restarting and ending it, its directory and timestamp marker, the
// capped record writer and the removal of all record directories.

#include <OrvCoreUtils.h>

#include <stdint.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumperTest.h"

using android::String8;

namespace orv_test {
namespace {

using Lines = std::vector<std::string>;

// Every field has a fixed width and they run from year down to second, so comparing two of these
// texts as strings also orders them by time. The marker check in the first test depends on that.
// The text takes 19 characters for a four-digit year, well within the buffer.
std::string localTimeText(time_t when) {
    struct tm local = {};
    localtime_r(&when, &local);
    char text[50];
    strftime(text, sizeof(text), "%Y-%m-%d-%H-%M-%S", &local);
    return text;
}

class RecDump : public DumperTest {
  protected:
    std::string enableLine(int number) {
        return taggedLine(ANDROID_LOG_DEBUG, kMainTag, recEnableMessage(number));
    }
    // The count covers the streams open when the dump ends, those of the ordinary writer as well
    // as those of the record writer.
    std::string disableLine(size_t entries) {
        return taggedLine(ANDROID_LOG_DEBUG, kMainTag, recDisableMessage(entries));
    }
};

TEST_F(RecDump, StartMakesDirectoryAndMarker) {
    // The clock is read on both sides of the start because the second may change during the call;
    // the marker's time must then lie between the two readings, ends included.
    const time_t before = time(nullptr);
    dumper().setRecDumpState(3);
    const time_t after = time(nullptr);

    EXPECT_EQ((Lines{makeDirCreatedLine(recDir(3)), enableLine(3)}), logged());
    EXPECT_EQ(0777, modeOf(recDir(3)));
    const std::vector<std::string> found = markersIn(recDir(3));
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(Lines{found[0]}, listDir(recDir(3)));
    // The marker carries the local time of the start.
    EXPECT_LE("timestamp_" + localTimeText(before) + ".log", found[0]);
    // Only the time differs between the compared names, so string order is enough here.
    EXPECT_GE("timestamp_" + localTimeText(after) + ".log", found[0]);
    // The marker's mode differs from the 0777 of its directory and the 0666 of the record files.
    EXPECT_EQ(0775, modeOf(recDir(3) + "/" + found[0]));
    EXPECT_EQ("", readFile(recDir(3) + "/" + found[0]));
    EXPECT_FALSE(isOpenInProcess(recDir(3) + "/" + found[0]));

    mLog.clear();
    recWrite("r", "abc");
    EXPECT_EQ(Lines{createLine(recPath(3, "r"))}, logged());
    EXPECT_EQ(0666, modeOf(recPath(3, "r")));
    EXPECT_FALSE(exists(pcmPath("r")));
}

TEST_F(RecDump, NegativeNumberNamesItsDirectory) {
    // Only 0 ends a record dump; a negative number starts one like any other, and its sign becomes
    // part of the directory name.
    dumper().setRecDumpState(-2);
    EXPECT_TRUE(isDirectory(dumpDir() + "/rec_-2"));
    EXPECT_EQ(1u, markersIn(recDir(-2)).size());
}

TEST_F(RecDump, StartCleansDumpAndMarkerFilesOnly) {
    makeDirs(recDir(3));
    for (const char* file : {"a.pcm", "b.log", "timestamp_2000-01-01-00-00-00.log", "notes.txt"}) {
        writeFile(recDir(3) + "/" + file, "old");
    }
    dumper().setRecDumpState(3);
    // The directory was already there, so the log has no line about making it.
    EXPECT_EQ(Lines{enableLine(3)}, logged());
    const std::vector<std::string> found = markersIn(recDir(3));
    ASSERT_EQ(1u, found.size());
    EXPECT_NE("timestamp_2000-01-01-00-00-00.log", found[0]);
    // Of the four old files only notes.txt survives. The old marker has to go, or the directory
    // would show two start times.
    EXPECT_EQ((Lines{"notes.txt", found[0]}), listDir(recDir(3)));
}

TEST_F(RecDump, RestartWithSameNumberBeginsEmpty) {
    dumper().setRecDumpState(3);
    // Filling the allowance exactly makes the later check strict: if the restart kept the old
    // total, even one more byte would be refused.
    const std::string full(REC_DUMP_MAX_BYTES, 'a');
    recWrite("r", full);  // the whole allowance
    // The restart removes r.pcm from the directory, so a second path to the same file is needed to
    // see afterwards that it was closed with its contents complete.
    const std::string hold = holdLink(recPath(3, "r"));

    dumper().setRecDumpState(3);
    EXPECT_FALSE(isOpenInProcess(hold));
    EXPECT_EQ(full.size(), readFile(hold).size());
    EXPECT_EQ(1u, markersIn(recDir(3)).size());
    EXPECT_EQ(markersIn(recDir(3)), listDir(recDir(3)));

    // The total starts again at 0: the whole allowance is written once more.
    recWrite("r", full);
    dumper().setRecDumpState(0);
    EXPECT_EQ(full.size(), readFile(recPath(3, "r")).size());
}

TEST_F(RecDump, StartWithOtherNumberKeepsEarlierFiles) {
    dumper().setRecDumpState(3);
    recWrite("r", "abc");
    dumper().setRecDumpState(4);
    // The switch to another number must close the old stream. Streams are found by name, so an "r"
    // left open would take the next buffer into rec_3 instead of rec_4.
    EXPECT_FALSE(isOpenInProcess(recPath(3, "r")));
    EXPECT_EQ("abc", readFile(recPath(3, "r")));
    EXPECT_EQ(1u, markersIn(recDir(3)).size());

    mLog.clear();
    recWrite("r", "de");
    EXPECT_EQ(Lines{createLine(recPath(4, "r"))}, logged());
    dumper().setRecDumpState(0);
    EXPECT_EQ("de", readFile(recPath(4, "r")));
    EXPECT_EQ("abc", readFile(recPath(3, "r")));
}

TEST_F(RecDump, StartThatCannotMakeItsDirectoryLeavesRunningDumpAlone) {
    dumper().setRecDumpState(3);
    recWrite("r", "ab");
    // The dump directory moved away and a file in its place: rec_4 cannot be made, while the
    // running dump holds rec_3 wherever it now is.
    const std::string moved = root() + "/data/vendor/log/moved";
    ASSERT_EQ(0, rename(dumpDir().c_str(), moved.c_str()));
    writeFile(dumpDir(), "not a directory");
    mLog.clear();

    dumper().setRecDumpState(4);
    // Only one failure is logged because something stands at the dump directory's path. When
    // nothing is there, a second line about the dump directory follows, as the tests without that
    // directory show.
    EXPECT_EQ(Lines{makeDirFailedLine(recDir(4))}, logged());
    EXPECT_TRUE(isOpenInProcess(moved + "/rec_3/r.pcm"));

    // The failed start must have closed nothing: "cd" has to join "ab" in the same file. The new
    // name "n" shows that later opens also go to the moved directory, not to the path it had at
    // the start.
    recWrite("r", "cd");
    recWrite("n", "x");
    EXPECT_TRUE(exists(moved + "/rec_3/n.pcm"));
    dumper().setRecDumpState(0);
    EXPECT_EQ("abcd", readFile(moved + "/rec_3/r.pcm"));
    EXPECT_EQ("not a directory", readFile(dumpDir()));
}

// Something at the record directory's name that is not a directory of ours (a file, a link)
// is set aside, and the start makes a fresh directory in its place.
TEST_F(RecDump, StartSetsAsideWhatIsAtItsName) {
    writeFile(recDir(4), "planted");
    dumper().setRecDumpState(4);
    // The name given to the set-aside file is not known beforehand, so it is looked up on disk and
    // then used to build the expected log line.
    const std::vector<std::string> aside = setAsidePaths("rec_4");
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ("planted", readFile(aside[0]));
    EXPECT_EQ((Lines{taggedLine(ANDROID_LOG_DEBUG, kMainTag,
                                lines().recSetAside(recDir(4), aside[0])),
                     makeDirCreatedLine(recDir(4)), enableLine(4)}),
              logged());
    EXPECT_TRUE(isDirectory(recDir(4)));
    EXPECT_EQ(0777, modeOf(recDir(4)));
    recWrite("r", "ab");
    dumper().setRecDumpState(0);
    EXPECT_EQ("ab", readFile(recPath(4, "r")));
}

TEST_F(RecDump, StartWithoutDumpDirLogsBothFailuresAndStaysIdle) {
    removeTree(root() + "/data/vendor");
    dumper().setRecDumpState(3);
    // The record directory is tried first, and the dump directory only after that has failed,
    // which fixes the order of the two lines.
    EXPECT_EQ((Lines{makeDirFailedLine(recDir(3)), makeDirFailedLine(dumpDir())}), logged());

    // With the directory now in place, a request that had been kept would begin recording here.
    // Neither a log line nor a file appears, so the failed start left the dump idle.
    makeDirs(recDir(3));
    mLog.clear();
    recWrite("r", "ab");
    EXPECT_TRUE(logged().empty());
    EXPECT_TRUE(listDir(recDir(3)).empty());
}

// The failed start makes the missing dump directory, but the request is dropped all the same.
TEST_F(RecDump, StartWithoutDumpDirMakesItAndDropsRequest) {
    removeTree(dumpDir());
    dumper().setRecDumpState(3);
    EXPECT_EQ((Lines{makeDirFailedLine(recDir(3)), makeDirCreatedLine(dumpDir())}), logged());
    EXPECT_EQ(0777, modeOf(dumpDir()));
    EXPECT_TRUE(listDir(dumpDir()).empty());
    recWrite("r", "ab");
    EXPECT_TRUE(listDir(dumpDir()).empty());
}

TEST_F(RecDump, StartClosesFilesOfAllSixPointsAndEndsLatch) {
    for (int point = 0; point < 6; ++point) {
        forceWrite("p" + std::to_string(point), "x", point);
    }
    forceWrite("p7", "x", 7);
    // The latch comes last because it stops the ordinary writer from opening files, and the seven
    // streams above must already be open.
    latchThroughBrokenDumpDir("blocked");

    dumper().setRecDumpState(1);
    for (int point = 0; point < 6; ++point) {
        const std::string path = pcmPath("p" + std::to_string(point));
        EXPECT_FALSE(isOpenInProcess(path)) << path;
        EXPECT_EQ("x", readFile(path)) << path;
    }
    // Point 7 is outside the six that a start closes. This stream survives because the ordinary
    // writer opened it; a record stream with the same point is closed by the next start.
    EXPECT_TRUE(isOpenInProcess(pcmPath("p7")));
    // This new name can be opened only if the start has also ended the latch.
    forceWrite("after", "y");
    EXPECT_TRUE(exists(pcmPath("after")));
}

TEST_F(RecDump, EndLogsEntryCountAndLeavesFilesOpen) {
    dumper().setRecDumpState(2);
    recWrite("r", "abc");
    forceWrite("w", "de");
    mLog.clear();

    dumper().setRecDumpState(0);
    // The two entries are "r" from the record writer and "w" from the ordinary one.
    EXPECT_EQ(Lines{disableLine(2)}, logged());
    EXPECT_TRUE(isOpenInProcess(recPath(2, "r")));
    EXPECT_TRUE(isOpenInProcess(pcmPath("w")));
    EXPECT_EQ("abc", readFile(recPath(2, "r")));  // in the file, though nothing was closed
    EXPECT_EQ("de", readFile(pcmPath("w")));

    recWrite("r", "zz");  // ended: nothing more is recorded, also to the open file
    // Closing writes out whatever was still buffered, so a "zz" accepted after the end would show
    // up in the file by now.
    dumper().stop(pointOf(0), String8("r"));
    EXPECT_EQ("abc", readFile(recPath(2, "r")));
}

TEST_F(RecDump, EndWhileIdleOnlyLogs) {
    forceWrite("w", "de");
    mLog.clear();
    dumper().setRecDumpState(0);
    // The line is logged even though no dump was running, and its 1 is the ordinary stream "w".
    EXPECT_EQ(Lines{disableLine(1)}, logged());
    EXPECT_TRUE(isOpenInProcess(pcmPath("w")));
    EXPECT_EQ(Lines{"w.pcm"}, listDir(dumpDir()));
}

// Covers both ways of being idle: before the first start, and after a start that was ended again.
TEST_F(RecDump, IdleRecordWriterWritesNothing) {
    recWrite("r", "abc");
    dumper().setRecDumpState(1);
    dumper().setRecDumpState(0);
    mLog.clear();
    recWrite("r", "abc");
    EXPECT_TRUE(logged().empty());
    EXPECT_FALSE(exists(recPath(1, "r")));
}

TEST_F(RecDump, CapEndsOnThirdBufferOf5760000Bytes) {
    dumper().setRecDumpState(1);
    const std::string buffer = byteRamp(5760000, 7);
    recWrite("r", buffer);
    recWrite("r", buffer);  // total 11,520,000: still written
    mLog.clear();
    // The total would become 17,280,000. The buffer is refused whole rather than cut to fit, and
    // ending this way logs nothing, unlike setRecDumpState(0).
    recWrite("r", buffer);  // would pass the cap: ends the record dump
    EXPECT_TRUE(logged().empty());
    // Ending by the cap writes out what was recorded, without a close.
    EXPECT_TRUE(isOpenInProcess(recPath(1, "r")));
    EXPECT_EQ(buffer + buffer, readFile(recPath(1, "r")));

    // The dump has ended, so even a single byte is refused, for the open stream as well as for a
    // new name.
    recWrite("r", "x");
    recWrite("new", "x");
    dumper().stop(pointOf(0), String8("r"));
    EXPECT_EQ(2 * buffer.size(), readFile(recPath(1, "r")).size());
    EXPECT_FALSE(exists(recPath(1, "new")));
}

// One total serves all names, and the cap itself is still allowed: cap - 1 bytes for "a" plus 1
// for "b" fit exactly, while the next byte for "c" is refused before a file is made.
TEST_F(RecDump, CapCountsBytesAcrossNames) {
    dumper().setRecDumpState(1);
    recWrite("a", std::string(REC_DUMP_MAX_BYTES - 1, 'a'));
    recWrite("b", "b");  // exactly at the cap
    recWrite("c", "c");  // one byte above it
    dumper().setRecDumpState(0);
    EXPECT_EQ(REC_DUMP_MAX_BYTES - 1, readFile(recPath(1, "a")).size());
    EXPECT_EQ("b", readFile(recPath(1, "b")));
    EXPECT_FALSE(exists(recPath(1, "c")));
}

// A byte count that would wrap a 32-bit total back under the cap must still end the record
// dump (and its bytes are never read).
TEST_F(RecDump, TotalCannotWrapAroundBelowCap) {
    dumper().setRecDumpState(1);
    recWrite("r", byteRamp(100));
    const PcmDumpConfig config = dumpConfig(3, 0, 0, 1);
    // Only one byte backs the huge counts below, so the cap must be checked before the buffer is
    // touched.
    const char tiny[1] = {0};
    // 100 + 4,294,967,196 is exactly 2^32, which a 32-bit sum would turn into 0, letting the dump
    // run on.
    dumper().rec_write(tiny, UINT32_MAX - 99, config, String8("r"));
    recWrite("r", "more");
    dumper().rec_write(tiny, UINT32_MAX, config, String8("r"));
    dumper().stop(pointOf(0), String8("r"));
    EXPECT_EQ(byteRamp(100), readFile(recPath(1, "r")));
}

TEST_F(RecDump, RestartResetsTotalAfterHugeByteCounts) {
    dumper().setRecDumpState(1);
    const char tiny[1] = {0};
    const PcmDumpConfig config = dumpConfig(3, 0, 0, 1);
    // The count alone exceeds the cap, so this first call already ends the dump.
    dumper().rec_write(tiny, UINT32_MAX, config, String8("r"));
    dumper().rec_write(tiny, UINT32_MAX, config, String8("r"));  // idle: not counted
    dumper().setRecDumpState(1);
    recWrite("r", "ok");
    dumper().setRecDumpState(0);
    EXPECT_EQ("ok", readFile(recPath(1, "r")));
}

TEST_F(RecDump, RefusedBuffersAreNotCounted) {
    dumper().setRecDumpState(1);
    const PcmDumpConfig config = dumpConfig(3, 0, 0, 1);
    const std::string full(REC_DUMP_MAX_BYTES, 'f');
    // Each refused call claims the whole allowance. If either were counted, the full buffer
    // written further down would pass the cap and be lost.
    dumper().rec_write(nullptr, REC_DUMP_MAX_BYTES, config, String8("r"));
    dumper().rec_write(full.data(), REC_DUMP_MAX_BYTES, config, String8());
    EXPECT_EQ(markersIn(recDir(1)), listDir(recDir(1)));

    recWrite("r", full);
    dumper().setRecDumpState(0);
    EXPECT_EQ(full.size(), readFile(recPath(1, "r")).size());
}

TEST_F(RecDump, ZeroBytesCreateEmptyFileAndEntry) {
    dumper().setRecDumpState(1);
    mLog.clear();
    recWrite("z", "");
    EXPECT_TRUE(exists(recPath(1, "z")));
    EXPECT_EQ("", readFile(recPath(1, "z")));
    // This goes to the entry made by the empty write, so the log has a single creation line for
    // both calls.
    recWrite("z", "ab");
    EXPECT_EQ(Lines{createLine(recPath(1, "z"))}, logged());
}

TEST_F(RecDump, RecordWriterAppendsToWritersFileAndCountsIt) {
    dumper().setRecDumpState(1);
    forceWrite("shared", "ab", 1);
    // Both writers look streams up by name, so this buffer joins the file already open in the dump
    // directory and no file is made in rec_1.
    recWrite("shared", "cd");
    EXPECT_FALSE(exists(recPath(1, "shared")));

    // The bytes of "cd" count although they went to the other writer's file: 2 + (cap - 1) is one
    // above the cap.
    recWrite("other", std::string(REC_DUMP_MAX_BYTES - 1, 'o'));  // with the 2 above: 1 too many
    EXPECT_FALSE(exists(recPath(1, "other")));
    dumper().stop(pointOf(1), String8("shared"));
    EXPECT_EQ("abcd", readFile(pcmPath("shared")));
}

// A record stream whose point lies outside the six is closed by the next start too, so that the
// new dump's buffers of that name go into the new directory, not the last one's.
TEST_F(RecDump, NextStartClosesRecordStreamsOfEveryPoint) {
    dumper().setRecDumpState(1);
    recWrite("odd", "1", 7);
    dumper().setRecDumpState(2);
    recWrite("odd", "2", 7);
    EXPECT_EQ("1", readFile(recPath(1, "odd")));
    EXPECT_EQ("2", readFile(recPath(2, "odd")));
    EXPECT_FALSE(isOpenInProcess(recPath(1, "odd")));
}

TEST_F(RecDump, RecordWriterIgnoresLatch) {
    dumper().setRecDumpState(1);
    // The latch has to follow the start, because a start ends it.
    latchThroughBrokenDumpDir("blocked");
    mLog.clear();
    recWrite("r", "ab");
    EXPECT_EQ(Lines{createLine(recPath(1, "r"))}, logged());
    forceWrite("w", "still latched");
    EXPECT_FALSE(exists(pcmPath("w")));
}

TEST_F(RecDump, FailedOpensAreLoggedCountedRetriedAndNeverLatch) {
    dumper().setRecDumpState(2);
    dumper().setDumpState(PCM_DUMP_CMD_DELETE_SUBDIRS);  // rec_2 goes; the record dump runs on
    ASSERT_FALSE(exists(recDir(2)));
    mLog.clear();

    recWrite("r", std::string(6000000, 'r'));
    recWrite("r", "ab");
    // There is one line per buffer: the record writer tries again each time, whereas the ordinary
    // writer leaves a failed name alone for a while.
    EXPECT_EQ((Lines{couldNotOpenLine(recPath(2, "r")), couldNotOpenLine(recPath(2, "r"))}),
              logged());

    forceWrite("w", "not latched");
    EXPECT_TRUE(exists(pcmPath("w")));

    // A directory made again at the path is another directory: the running dump holds the one it
    // started in, so its buffers keep failing (and counting) until a new start.
    makeDirs(recDir(2));
    mLog.clear();
    recWrite("r", "cd");
    EXPECT_EQ(Lines{couldNotOpenLine(recPath(2, "r"))}, logged());
    // 6,000,000 + 2 + 2 are counted, so this buffer passes the cap.
    recWrite("r", std::string(REC_DUMP_MAX_BYTES - 6000000 - 3, 'x'));
    // The sum is 6,000,000 + 2 + 2 + (cap - 6,000,003), which is cap + 1. The dump ends before
    // another open is tried, so the log still holds only the earlier failure.
    EXPECT_EQ(1u, logged().size());
    EXPECT_TRUE(listDir(recDir(2)).empty());
}

TEST_F(RecDump, LinkAtRecordPathIsReplacedNotFollowed) {
    dumper().setRecDumpState(1);
    const std::string target = root() + "/data/target";
    writeFile(target, "secret");
    ASSERT_EQ(0, chmod(target.c_str(), 0600));
    ASSERT_EQ(0, symlink(target.c_str(), recPath(1, "l").c_str()));
    mLog.clear();

    recWrite("l", "xyz");
    dumper().setRecDumpState(0);
    EXPECT_EQ((Lines{createLine(recPath(1, "l")), disableLine(1)}), logged());
    EXPECT_EQ("secret", readFile(target));
    // New record files are given mode 0666, so a changed mode here would reveal that the link had
    // been followed even if the contents were intact.
    EXPECT_EQ(0600, modeOf(target));
    EXPECT_EQ("xyz", readFile(recPath(1, "l")));
}

TEST_F(RecDump, SlashInRecordNameStaysInRecordDir) {
    dumper().setRecDumpState(1);
    recWrite("../../r", "ab");
    EXPECT_TRUE(exists(recDir(1) + "/.._.._r.pcm"));
    // This is where "../../r" would lead from rec_1 if its slashes were kept: two levels up,
    // beside the dump directory.
    EXPECT_FALSE(exists(root() + "/data/vendor/log/r.pcm"));
}

// The five numbers are a fixed list, logged in this order whether or not the directories exist.
std::vector<std::string> deleteAllLines(const DumperLines& dumperLines) {
    std::vector<std::string> lines = {
            taggedLine(ANDROID_LOG_DEBUG, kMainTag, dumperLines.recDeleteAll())};
    for (int number : {1999, 1, 2, 3, 4}) {
        lines.push_back(
                taggedLine(ANDROID_LOG_VERBOSE, kMainTag, recRemoveSubdirMessage(recDir(number))));
    }
    return lines;
}

TEST_F(RecDump, DeleteAllRemovesDumpFilesAndEmptyRecordDirs) {
    makeDirs(recDir(1));
    makeDirs(recDir(1999));
    makeDirs(recDir(5));
    for (const char* file : {"a.pcm", "timestamp_2001-02-03-04-05-06.log", "x.wav"}) {
        writeFile(recDir(1) + "/" + file, "");
    }
    writeFile(recDir(1999) + "/c.pcm", "");
    writeFile(recDir(5) + "/b.pcm", "");

    dumper().deleteRecAllFiles();
    EXPECT_EQ(deleteAllLines(lines()), logged());
    // The dump file and the marker are gone, but x.wav is not a file the deletion removes, and a
    // directory that is not empty stays.
    EXPECT_EQ(Lines{"x.wav"}, listDir(recDir(1)));
    EXPECT_FALSE(exists(recDir(1999)));
    // Number 5 is not in the fixed list, so even its dump file is left alone.
    EXPECT_EQ(Lines{"b.pcm"}, listDir(recDir(5)));
}

TEST_F(RecDump, DeleteAllWithoutRecordDirsOnlyLogs) {
    dumper().deleteRecAllFiles();
    EXPECT_EQ(deleteAllLines(lines()), logged());
    EXPECT_TRUE(listDir(dumpDir()).empty());
}

TEST_F(RecDump, DeleteAllClosesOpenRecordFilesAndKeepsDumpRunning) {
    dumper().setRecDumpState(3);
    recWrite("r", "ab");
    // The deletion takes away the file's own name, so this second path is what lets the test check
    // that the stream was closed with its data written.
    const std::string hold = holdLink(recPath(3, "r"));
    dumper().deleteRecAllFiles();
    EXPECT_FALSE(exists(recDir(3)));
    EXPECT_FALSE(isOpenInProcess(hold));
    EXPECT_EQ("ab", readFile(hold));

    mLog.clear();
    recWrite("r", "cd");
    // The failure line is itself the proof that the dump still runs, since an idle record writer
    // logs nothing. The open fails because the directory the dump started in has been removed.
    EXPECT_EQ(Lines{couldNotOpenLine(recPath(3, "r"))}, logged());
}

}  // namespace
}  // namespace orv_test
