// Closing open dump files by name, by use and point and by point, and deleting dump files by a
// name pattern.

#include <OrvCoreUtils.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumperTest.h"

using android::String8;

namespace orv_test {
namespace {

using Lines = std::vector<std::string>;

using PcmDumpClose = DumperTest;

TEST_F(PcmDumpClose, StopByNameClosesWhateverThePoint) {
    forceWrite("s", "abc", PCM_DUMP_POINT_TRACK);
    dumper().stop(PCM_DUMP_POINT_HAL, String8("s"));
    EXPECT_FALSE(isOpenInProcess(pcmPath("s")));
    EXPECT_EQ("abc", readFile(pcmPath("s")));

    mLog.clear();
    forceWrite("s", "d");  // the name is free again: opened anew and truncated
    EXPECT_EQ(Lines{createLine(pcmPath("s"))}, logged());
}

TEST_F(PcmDumpClose, StopByUnknownNameChangesNothing) {
    forceWrite("a", "1");
    forceWrite("b", "2");
    dumper().stop(pointOf(1), String8("c"));
    dumper().stop(pointOf(1), String8("a.pcm"));
    dumper().stop(pointOf(1), String8(""));
    EXPECT_TRUE(isOpenInProcess(pcmPath("a")));
    EXPECT_TRUE(isOpenInProcess(pcmPath("b")));
}

// Matches next to each other catch a walk that skips the entry after a removal; matches on both
// sides of one that differs in its point alone (e3) or its use alone (e5) catch a walk that stops
// at the first entry that does not match.
TEST_F(PcmDumpClose, StopByUseAndPointClosesEveryMatchOnly) {
    forceWrite("e1", "1", 2, 1, 0, 1);
    forceWrite("e2", "2", 2, 1, 0, 1);
    forceWrite("e3", "3", 3, 1, 0, 1);
    forceWrite("e4", "4", 2, 1, 0, 1);
    forceWrite("e5", "5", 2, 1, 0, 2);
    forceWrite("e6", "6", 2, 1, 0, 1);
    dumper().stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_RESAMPLER);

    const Lines closed = {"e1", "e2", "e4", "e6"};
    for (const std::string& name : closed) {
        EXPECT_FALSE(isOpenInProcess(pcmPath(name))) << name;
        EXPECT_EQ(name.substr(1), readFile(pcmPath(name))) << name;
    }
    EXPECT_TRUE(isOpenInProcess(pcmPath("e3")));
    EXPECT_TRUE(isOpenInProcess(pcmPath("e5")));

    // The entries left behind still take their writes.
    mLog.clear();
    forceWrite("e3", "x", 3);
    forceWrite("e5", "y", 2);
    EXPECT_TRUE(logged().empty());
}

TEST_F(PcmDumpClose, StopByPointClosesEveryEntryOfThePoint) {
    forceWrite("a", "1", 3);
    forceWrite("b", "2", 3);
    forceWrite("c", "3", 1);
    forceWrite("d", "4", 3, 1, 0, 0);
    forceWrite("e", "5", 7);
    dumper().stopByPoint(PCM_DUMP_POINT_EFFECTS);
    for (const char* closed : {"a", "b", "d"}) {
        EXPECT_FALSE(isOpenInProcess(pcmPath(closed))) << closed;
        EXPECT_FALSE(readFile(pcmPath(closed)).empty()) << closed;
    }
    EXPECT_TRUE(isOpenInProcess(pcmPath("c")));
    EXPECT_TRUE(isOpenInProcess(pcmPath("e")));

    dumper().stopByPoint(pointOf(7));  // any point value is matched, also one without a switch
    EXPECT_FALSE(isOpenInProcess(pcmPath("e")));
}

TEST_F(PcmDumpClose, StopByPointOnEmptyTableEndsLatch) {
    latchThroughBrokenDumpDir("blocked");  // latched, and the table stays empty
    forceWrite("s", "a");
    EXPECT_FALSE(exists(pcmPath("s")));

    dumper().stopByPoint(PCM_DUMP_POINT_THREAD);
    forceWrite("s", "b");
    EXPECT_TRUE(exists(pcmPath("s")));
}

TEST_F(PcmDumpClose, OtherStopsKeepLatch) {
    forceWrite("open", "a");
    latchThroughBrokenDumpDir("blocked");
    dumper().stop(pointOf(1), String8("open"));
    dumper().stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK);
    dumper().deleteFiles(dumpDir().c_str(), ".pcm");
    forceWrite("s", "b");
    EXPECT_FALSE(exists(pcmPath("s")));
}

TEST_F(PcmDumpClose, DeleteInMissingDirectoryDoesNothing) {
    forceWrite("s", "a");
    dumper().deleteFiles((dumpDir() + "/missing").c_str(), ".pcm");
    dumper().deleteFiles((dumpDir() + "/missing").c_str(), "");
    EXPECT_TRUE(isOpenInProcess(pcmPath("s")));
    EXPECT_EQ(Lines{"s.pcm"}, listDir(dumpDir()));
}

struct DeleteCase {
    const char* name;
    const char* pattern;
    std::vector<std::string> remaining;
};

class PcmDumpDeleteMatching : public PcmDumpClose,
                              public ::testing::WithParamInterface<DeleteCase> {};

// A pattern matches anywhere in a name; a subdirectory goes only when it is empty.
TEST_P(PcmDumpDeleteMatching, DeletesEveryNameContainingPattern) {
    for (const char* file : {"x.pcm", "old.pcm.bak", "y.log", "z.logs", "w.txt", "pcm"}) {
        writeFile(dumpDir() + "/" + file, file);
    }
    makeDirs(dumpDir() + "/empty.pcm");
    makeDirs(dumpDir() + "/full.pcm");
    writeFile(dumpDir() + "/full.pcm/inner.txt", "kept");

    dumper().deleteFiles(dumpDir().c_str(), GetParam().pattern);
    EXPECT_EQ(GetParam().remaining, listDir(dumpDir()));
    EXPECT_EQ("kept", readFile(dumpDir() + "/full.pcm/inner.txt"));
    EXPECT_TRUE(isDirectory(dumpDir()));
    EXPECT_TRUE(logged().empty());
}

const DeleteCase kDeleteCases[] = {
        {"Pcm", ".pcm", {"full.pcm", "pcm", "w.txt", "y.log", "z.logs"}},
        {"LogAlsoTakesLogs",
         ".log",
         {"empty.pcm", "full.pcm", "old.pcm.bak", "pcm", "w.txt", "x.pcm"}},
        {"Logs",
         ".logs",
         {"empty.pcm", "full.pcm", "old.pcm.bak", "pcm", "w.txt", "x.pcm", "y.log"}},
        {"Txt",
         ".txt",
         {"empty.pcm", "full.pcm", "old.pcm.bak", "pcm", "x.pcm", "y.log", "z.logs"}},
        {"NoMatch",
         ".wav",
         {"empty.pcm", "full.pcm", "old.pcm.bak", "pcm", "w.txt", "x.pcm", "y.log", "z.logs"}},
        {"EmptyPatternTakesEverythingRemovable", "", {"full.pcm"}},
};

INSTANTIATE_TEST_SUITE_P(Patterns, PcmDumpDeleteMatching, ::testing::ValuesIn(kDeleteCases),
                         CaseName());

TEST_F(PcmDumpClose, DeletedOpenFileIsClosedWithEveryByte) {
    forceWrite("x", "abc");
    const std::string hold = holdLink(pcmPath("x"));
    dumper().deleteFiles(dumpDir().c_str(), ".pcm");
    EXPECT_FALSE(exists(pcmPath("x")));
    EXPECT_FALSE(isOpenInProcess(hold));
    EXPECT_EQ("abc", readFile(hold));

    mLog.clear();
    forceWrite("x", "d");  // a new file and a new entry
    EXPECT_EQ(Lines{createLine(pcmPath("x"))}, logged());
}

// The open entry is recognised by its base name plus the pattern, whatever its own file is.
TEST_F(PcmDumpClose, EntryClosedByFileOfItsNamePlusPattern) {
    forceWrite("x", "abc");
    forceWrite("y", "def");
    writeFile(dumpDir() + "/x.log", "");
    writeFile(dumpDir() + "/xx.log", "");
    writeFile(dumpDir() + "/y.logs", "");
    dumper().deleteFiles(dumpDir().c_str(), ".log");

    EXPECT_EQ((Lines{"x.pcm", "y.pcm"}), listDir(dumpDir()));
    EXPECT_FALSE(isOpenInProcess(pcmPath("x")));
    EXPECT_EQ("abc", readFile(pcmPath("x")));
    EXPECT_TRUE(isOpenInProcess(pcmPath("y")));  // "y.logs" is not "y" + ".log"
}

TEST_F(PcmDumpClose, EmptyPatternClosesEntryNamedLikeAFile) {
    forceWrite("x", "abc");
    forceWrite("y", "def");
    const std::string holdX = holdLink(pcmPath("x"));
    const std::string holdY = holdLink(pcmPath("y"));
    writeFile(dumpDir() + "/x", "");
    dumper().deleteFiles(dumpDir().c_str(), "");

    EXPECT_TRUE(listDir(dumpDir()).empty());
    EXPECT_FALSE(isOpenInProcess(holdX));
    EXPECT_EQ("abc", readFile(holdX));
    EXPECT_TRUE(isOpenInProcess(holdY));  // its file went, but no entry "y" + "" was listed
    EXPECT_TRUE(isDirectory(dumpDir()));
    EXPECT_TRUE(isDirectory(root() + "/data/vendor/log"));
}

// "." and ".." are names like any other for closing: with an empty pattern a stream of that name
// is closed when the listing yields it (its own file goes too), and the directory stays.
struct DotNameCase {
    const char* name;
    const char* entry;
};

class PcmDumpDeleteDotNames : public PcmDumpClose,
                              public ::testing::WithParamInterface<DotNameCase> {};

TEST_P(PcmDumpDeleteDotNames, EmptyPatternClosesTheStreamOfThatName) {
    const std::string name = GetParam().entry;
    forceWrite(name, "abc");
    forceWrite("other", "def");
    const std::string hold = holdLink(pcmPath(name));
    const std::string holdOther = holdLink(pcmPath("other"));
    dumper().deleteFiles(dumpDir().c_str(), "");

    EXPECT_FALSE(isOpenInProcess(hold));
    EXPECT_EQ("abc", readFile(hold));
    EXPECT_TRUE(isOpenInProcess(holdOther));  // no entry "other" + "" was listed
    EXPECT_TRUE(listDir(dumpDir()).empty());
    EXPECT_TRUE(isDirectory(dumpDir()));
    EXPECT_TRUE(isDirectory(root() + "/data/vendor/log"));

    mLog.clear();
    forceWrite(name, "g");  // closed, so opened afresh
    EXPECT_EQ(Lines{createLine(pcmPath(name))}, logged());
    EXPECT_EQ("g", readFile(pcmPath(name)));
}

const DotNameCase kDotNameCases[] = {
        {"Dot", "."},
        {"DotDot", ".."},
};
INSTANTIATE_TEST_SUITE_P(Names, PcmDumpDeleteDotNames, ::testing::ValuesIn(kDotNameCases),
                         CaseName());

// A file of the same name in another directory is another file: deleting it neither closes nor
// truncates the live stream.
TEST_F(PcmDumpClose, RecordStreamOutlivesBaseDirFileOfItsName) {
    dumper().setRecDumpState(1);
    recWrite("r", "abc");
    writeFile(pcmPath("r"), "stale");
    dumper().setDumpState(PCM_DUMP_CMD_DELETE_FILES);

    EXPECT_FALSE(exists(pcmPath("r")));
    EXPECT_TRUE(isOpenInProcess(recPath(1, "r")));
    recWrite("r", "def");
    dumper().setRecDumpState(0);
    EXPECT_EQ("abcdef", readFile(recPath(1, "r")));
}

TEST_F(PcmDumpClose, BaseDirStreamOutlivesRecordDirFileOfItsName) {
    dumper().setRecDumpState(1);
    dumper().setRecDumpState(0);
    forceWrite("s", "abc");
    writeFile(recPath(1, "s"), "leftover");
    dumper().setDumpState(PCM_DUMP_CMD_DELETE_SUBDIRS);

    EXPECT_FALSE(exists(recDir(1)));
    EXPECT_TRUE(isOpenInProcess(pcmPath("s")));
    forceWrite("s", "def");
    dumper().stop(pointOf(1), String8("s"));
    EXPECT_EQ("abcdef", readFile(pcmPath("s")));
}

}  // namespace
}  // namespace orv_test
