// The main dumper's writer: when a buffer is written, where it goes, that format 4 is packed
// within the buffer and per call (tests/dump_io/PackedWriteTest.cpp has which bytes each writer
// keeps), the open-failure latch with its log lines, file and directory modes, and safe opening.

#include <OrvCoreUtils.h>

#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "DumperTest.h"
#include "PackedBytes.h"

using android::String8;

namespace orv_test {
namespace {

using Lines = std::vector<std::string>;

class PcmDumpWriter : public DumperTest {};

TEST_F(PcmDumpWriter, ForcedWritesAppendToOneFileWithMode0666) {
    forceWrite("playback_hal", "abc");
    forceWrite("playback_hal", "defg");
    EXPECT_EQ(Lines{createLine(pcmPath("playback_hal"))}, logged());
    EXPECT_EQ(0666, modeOf(pcmPath("playback_hal")));
    EXPECT_TRUE(isOpenInProcess(pcmPath("playback_hal")));

    dumper().stop(pointOf(1), String8("playback_hal"));
    EXPECT_EQ("abcdefg", readFile(pcmPath("playback_hal")));
    EXPECT_EQ(Lines{"playback_hal.pcm"}, listDir(dumpDir()));
}

TEST_F(PcmDumpWriter, NullBufferOrEmptyNameDoNothing) {
    const PcmDumpConfig config = dumpConfig(1, 1, PCM_DUMP_FLAG_FORCE, 1);
    dumper().write(nullptr, 4, config, String8("s"));
    dumper().write("abcd", 4, config, String8());
    EXPECT_TRUE(listDir(dumpDir()).empty());
    EXPECT_TRUE(logged().empty());
}

TEST_F(PcmDumpWriter, UnforcedWriteNeedsItsPointSwitchedOn) {
    const PcmDumpConfig unforced = dumpConfig(1, PCM_DUMP_POINT_TRACK, 0, 1);
    dumper().write("xy", 2, unforced, String8("s"));
    EXPECT_TRUE(listDir(dumpDir()).empty());

    forceWrite("s", "ab", PCM_DUMP_POINT_TRACK);
    dumper().write("cd", 2, unforced, String8("s"));  // file open, point still off
    dumper().setDumpState(PCM_DUMP_CMD_TRACK_ON);
    dumper().write("ef", 2, unforced, String8("s"));
    dumper().setDumpState(PCM_DUMP_CMD_HAL_ON);  // another point on changes nothing for track
    dumper().setDumpState(PCM_DUMP_CMD_TRACK_OFF);
    dumper().write("gh", 2, unforced, String8("s"));

    EXPECT_EQ("abef", readFile(pcmPath("s")));
    EXPECT_EQ(Lines{createLine(pcmPath("s"))}, logged());
}

struct OutsidePointCase {
    const char* name;
    int point;
};

class PcmDumpWriterOutsidePoint : public DumperTest,
                                  public ::testing::WithParamInterface<OutsidePointCase> {};

// Points outside 0..5 have no switch: an unforced write counts as off even with every point on,
// while a forced write never reads a switch.
TEST_P(PcmDumpWriterOutsidePoint, UnforcedIsOffForcedIsWritten) {
    dumper().setDumpState(PCM_DUMP_CMD_ALL_ON);
    const PcmDumpConfig unforced = dumpConfig(1, GetParam().point, 0, 1);
    dumper().write("ab", 2, unforced, String8("odd"));
    EXPECT_TRUE(listDir(dumpDir()).empty());

    forceWrite("odd", "cd", GetParam().point);
    dumper().stop(pointOf(0), String8("odd"));
    EXPECT_EQ("cd", readFile(pcmPath("odd")));
}

const OutsidePointCase kOutsidePoints[] = {
        {"MinusOne", -1}, {"Six", 6}, {"Seven", 7}, {"Large", 1000}, {"Min", INT_MIN},
};

INSTANTIATE_TEST_SUITE_P(Points, PcmDumpWriterOutsidePoint, ::testing::ValuesIn(kOutsidePoints),
                         CaseName());

// The packer must read nothing past the buffer, whatever its length: each buffer here is a heap
// block of exactly its length, so that a sanitizer build sees a byte read beyond it.
TEST_F(PcmDumpWriter, PackingReadsOnlyInsideTheBuffer) {
    for (const int flags : {0, PCM_DUMP_FLAG_PACK_HIGH_BYTES}) {
        for (size_t length = 0; length <= 4 * 1030 + 3; length += length < 24 ? 1 : 1029) {
            const std::string ramp = byteRamp(length);
            std::unique_ptr<char[]> exact(new char[length]);
            memcpy(exact.get(), ramp.data(), length);
            const PcmDumpConfig config = dumpConfig(1, 5, flags | PCM_DUMP_FLAG_FORCE, 4);
            const String8 name("exact");
            dumper().write(exact.get(), static_cast<uint32_t>(length), config, name);
            dumper().stop(pointOf(5), name);
            EXPECT_EQ(packedRamp(length, flags != 0 ? 1 : 0), readFile(pcmPath("exact")))
                    << "length " << length << " flags " << flags;
        }
    }
}

TEST_F(PcmDumpWriter, Format4And6BuffersShareOneFileOf3ByteSamples) {
    const PcmDumpConfig container = {
            PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 4, 48000, 1, nullptr};
    PcmDumpConfig packed = container;
    packed.format = 6;
    const String8 name = android::OrvPcmDump::getPcmFileName(container);
    ASSERT_STREQ(name.string(), android::OrvPcmDump::getPcmFileName(packed).string());

    dumper().write("\x01\x02\x03\x00", 4, container, name);
    dumper().write("\x04\x05\x06", 3, packed, name);
    dumper().stopByPoint(PCM_DUMP_POINT_HAL);
    EXPECT_EQ("\x01\x02\x03\x04\x05\x06", readFile(pcmPath(name.string())));
}

TEST_F(PcmDumpWriter, ZeroByteWriteCreatesEmptyFileAndEntry) {
    forceWrite("empty", "");
    EXPECT_TRUE(exists(pcmPath("empty")));
    EXPECT_TRUE(isOpenInProcess(pcmPath("empty")));
    EXPECT_EQ("", readFile(pcmPath("empty")));

    forceWrite("empty", "ab");  // goes to the entry made above: no second open
    EXPECT_EQ(Lines{createLine(pcmPath("empty"))}, logged());
    dumper().stop(pointOf(1), String8("empty"));
    EXPECT_EQ("ab", readFile(pcmPath("empty")));
}

TEST_F(PcmDumpWriter, FirstWriteTruncatesFileFromEarlier) {
    writeFile(pcmPath("old"), "contents of an earlier run");
    ASSERT_EQ(0, chmod(pcmPath("old").c_str(), 0600));
    forceWrite("old", "new");
    dumper().stop(pointOf(1), String8("old"));
    EXPECT_EQ("new", readFile(pcmPath("old")));
    EXPECT_EQ(0666, modeOf(pcmPath("old")));
}

TEST_F(PcmDumpWriter, WriteAfterStopOpensAgainAndTruncates) {
    forceWrite("s", "first");
    dumper().stop(pointOf(1), String8("s"));
    forceWrite("s", "2nd");
    dumper().stop(pointOf(1), String8("s"));
    EXPECT_EQ("2nd", readFile(pcmPath("s")));
    EXPECT_EQ((Lines{createLine(pcmPath("s")), createLine(pcmPath("s"))}), logged());
}

TEST_F(PcmDumpWriter, NamesAreComparedExactly) {
    forceWrite("a", "lower");
    forceWrite("A", "UPPER");
    forceWrite("a ", "blank");
    dumper().stopByPoint(pointOf(1));
    EXPECT_EQ("lower", readFile(pcmPath("a")));
    EXPECT_EQ("UPPER", readFile(pcmPath("A")));
    EXPECT_EQ("blank", readFile(pcmPath("a ")));
}

// The entry keeps the use and point of the write that opened it; packing follows each call.
TEST_F(PcmDumpWriter, OpenNameTakesWritesOfOtherDescriptors) {
    const std::string ramp = byteRamp(8);
    forceWrite("mixed", ramp, PCM_DUMP_POINT_TRACK, 1);
    forceWrite("mixed", ramp, PCM_DUMP_POINT_HAL, 4, 0, 0);
    forceWrite("mixed", ramp, PCM_DUMP_POINT_RESAMPLER, 4, PCM_DUMP_FLAG_PACK_HIGH_BYTES, 2);
    EXPECT_EQ(Lines{createLine(pcmPath("mixed"))}, logged());

    dumper().stopByPoint(PCM_DUMP_POINT_HAL);
    dumper().stopByPoint(PCM_DUMP_POINT_RESAMPLER);
    dumper().stop(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_HAL);
    EXPECT_TRUE(isOpenInProcess(pcmPath("mixed")));
    dumper().stopByPoint(PCM_DUMP_POINT_TRACK);
    EXPECT_FALSE(isOpenInProcess(pcmPath("mixed")));
    EXPECT_EQ(ramp + rampBytesAt({0, 1, 2, 4, 5, 6}) + rampBytesAt({1, 2, 3, 5, 6, 7}),
              readFile(pcmPath("mixed")));
}

// A dump directory that cannot be used stops the opening of new files until stopByPoint, so that
// it is not tried on every buffer; streams already open keep every buffer, forced or not.
TEST_F(PcmDumpWriter, FailedOpenLatchesNewFilesUntilStopByPoint) {
    forceWrite("open", "a");
    mLog.clear();
    latchThroughBrokenDumpDir("blocked");
    EXPECT_EQ(Lines{couldNotOpenLine(pcmPath("blocked"))}, logged());

    mLog.clear();
    forceWrite("open", "b");
    forceWrite("other", "c");
    forceWrite("blocked", "y");
    dumper().setDumpState(PCM_DUMP_CMD_TRACK_ON);
    dumper().write("d", 1, dumpConfig(1, 1, 0, 1), String8("open"));
    dumper().write("d", 1, dumpConfig(1, 1, 0, 1), String8("other"));
    EXPECT_TRUE(logged().empty());
    EXPECT_FALSE(exists(pcmPath("other")));
    EXPECT_EQ("abd", readFile(pcmPath("open")));

    dumper().stopByPoint(PCM_DUMP_POINT_HAL);  // matches no entry, still ends the latch
    forceWrite("open", "e");
    forceWrite("other", "f");
    EXPECT_EQ(Lines{createLine(pcmPath("other"))}, logged());
    dumper().stopByPoint(pointOf(1));
    EXPECT_EQ("abde", readFile(pcmPath("open")));
    EXPECT_EQ("f", readFile(pcmPath("other")));
}

// A name that cannot be had (a directory planted at it, a name too long for the file system)
// fails that name alone: it is logged once and tried again at the next switch-off of its point
// or the next command, while every other stream opens as ever.
TEST_F(PcmDumpWriter, NameThatFailsStopsOnlyItselfUntilItsPointOrACommand) {
    makeDirs(pcmPath("planted"));
    forceWrite("planted", "x");
    forceWrite("planted", "y");
    forceWrite("other", "a");
    EXPECT_EQ((Lines{couldNotOpenLine(pcmPath("planted")), createLine(pcmPath("other"))}),
              logged());
    EXPECT_TRUE(isDirectory(pcmPath("planted")));
    EXPECT_EQ("a", readFile(pcmPath("other")));

    mLog.clear();
    dumper().stopByPoint(PCM_DUMP_POINT_HAL);  // another point: still failed
    forceWrite("planted", "z");
    EXPECT_TRUE(logged().empty());
    dumper().stopByPoint(pointOf(1));
    forceWrite("planted", "z");
    EXPECT_EQ(Lines{couldNotOpenLine(pcmPath("planted"))}, logged());

    ASSERT_EQ(0, rmdir(pcmPath("planted").c_str()));
    mLog.clear();
    forceWrite("planted", "w");
    EXPECT_TRUE(logged().empty());  // failed again until the next command
    dumper().setDumpState(PCM_DUMP_CMD_ALL_ON);
    forceWrite("planted", "v");
    EXPECT_EQ(Lines{createLine(pcmPath("planted"))}, logged());
    EXPECT_EQ("v", readFile(pcmPath("planted")));
}

TEST_F(PcmDumpWriter, MissingDumpDirIsMadeAgainWithMode0777) {
    removeTree(dumpDir());
    forceWrite("s", "ab");
    EXPECT_EQ((Lines{makeDirCreatedLine(dumpDir()), createLine(pcmPath("s"))}), logged());
    EXPECT_EQ(0777, modeOf(dumpDir()));
    dumper().stop(pointOf(1), String8("s"));
    EXPECT_EQ("ab", readFile(pcmPath("s")));
}

TEST_F(PcmDumpWriter, DumpDirThatCannotBeMadeLatchesWithOnlyTheMakeDirLine) {
    removeTree(root() + "/data/vendor");
    forceWrite("s", "ab");
    EXPECT_EQ(Lines{makeDirFailedLine(dumpDir())}, logged());

    makeDirs(dumpDir());
    mLog.clear();
    forceWrite("s", "cd");
    EXPECT_TRUE(logged().empty());
    EXPECT_FALSE(exists(pcmPath("s")));

    dumper().stopByPoint(PCM_DUMP_POINT_PROXY);
    forceWrite("s", "ef");
    dumper().stop(pointOf(1), String8("s"));
    EXPECT_EQ("ef", readFile(pcmPath("s")));
}

TEST_F(PcmDumpWriter, RetryAfterMakingDumpDirCanFailForTheNameAlone) {
    removeTree(dumpDir());
    const std::string longName(300, 'n');  // longer than a file name may be
    forceWrite(longName, "ab");
    EXPECT_EQ((Lines{makeDirCreatedLine(dumpDir()), couldNotOpenLine(pcmPath(longName))}),
              logged());
    forceWrite("short", "cd");
    EXPECT_EQ("cd", readFile(pcmPath("short")));
}

TEST_F(PcmDumpWriter, DumpDirThatIsAFileFailsAndLatches) {
    removeTree(dumpDir());
    writeFile(dumpDir(), "not a directory");
    forceWrite("s", "ab");
    EXPECT_EQ(Lines{couldNotOpenLine(pcmPath("s"))}, logged());
    EXPECT_EQ("not a directory", readFile(dumpDir()));
}

TEST_F(PcmDumpWriter, LinkAtDumpPathIsReplacedNeitherFollowedNorChmoded) {
    const std::string target = root() + "/data/target";
    writeFile(target, "secret");
    ASSERT_EQ(0, chmod(target.c_str(), 0600));
    ASSERT_EQ(0, symlink(target.c_str(), pcmPath("s").c_str()));

    forceWrite("s", "xyz");
    dumper().stop(pointOf(1), String8("s"));
    EXPECT_EQ(Lines{createLine(pcmPath("s"))}, logged());
    EXPECT_EQ("secret", readFile(target));
    EXPECT_EQ(0600, modeOf(target));
    struct stat status;
    ASSERT_EQ(0, lstat(pcmPath("s").c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ("xyz", readFile(pcmPath("s")));
    EXPECT_EQ(0666, modeOf(pcmPath("s")));
}

TEST_F(PcmDumpWriter, DanglingLinkAtDumpPathCreatesNothingThere) {
    const std::string target = root() + "/data/created-through-link";
    ASSERT_EQ(0, symlink(target.c_str(), pcmPath("s").c_str()));
    forceWrite("s", "xyz");
    dumper().stop(pointOf(1), String8("s"));
    EXPECT_EQ(Lines{createLine(pcmPath("s"))}, logged());
    EXPECT_FALSE(exists(target));
    EXPECT_EQ("xyz", readFile(pcmPath("s")));
}

// A FIFO must neither block the writing thread nor be written: it is replaced by a dump file.
TEST_F(PcmDumpWriter, FifoAtDumpPathIsReplacedWithoutBlocking) {
    ASSERT_EQ(0, mkfifo(pcmPath("s").c_str(), 0600));
    forceWrite("s", "xyz");
    dumper().stop(pointOf(1), String8("s"));
    EXPECT_EQ(Lines{createLine(pcmPath("s"))}, logged());
    struct stat status;
    ASSERT_EQ(0, lstat(pcmPath("s").c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ("xyz", readFile(pcmPath("s")));
}

// A directory at the dump path is not removed: the open fails, as the latch then shows.
TEST_F(PcmDumpWriter, DirectoryAtDumpPathFailsThatNameOnly) {
    makeDirs(pcmPath("s"));
    forceWrite("s", "xyz");
    EXPECT_EQ(Lines{couldNotOpenLine(pcmPath("s"))}, logged());
    EXPECT_TRUE(isDirectory(pcmPath("s")));
    forceWrite("other", "a");
    EXPECT_EQ("a", readFile(pcmPath("other")));
}

TEST_F(PcmDumpWriter, SlashesInNameStayInsideDumpDir) {
    forceWrite("../escape", "ab");
    forceWrite("a/b/c", "cd");
    EXPECT_EQ((Lines{".._escape.pcm", "a_b_c.pcm"}), listDir(dumpDir()));
    EXPECT_FALSE(exists(root() + "/data/vendor/log/escape.pcm"));
    EXPECT_EQ((Lines{createLine(pcmPath(".._escape")), createLine(pcmPath("a_b_c"))}), logged());

    // Stops see the name the same way.
    dumper().stop(pointOf(1), String8("../escape"));
    EXPECT_FALSE(isOpenInProcess(pcmPath(".._escape")));
    EXPECT_EQ("ab", readFile(pcmPath(".._escape")));
    // The changed name and the given one are one stream.
    forceWrite("a_b_c", "ef");
    dumper().stop(pointOf(1), String8("a/b/c"));
    EXPECT_EQ("cdef", readFile(pcmPath("a_b_c")));
}

TEST_F(PcmDumpWriter, LabelWithSlashesNamesFileInsideDumpDir) {
    PcmDumpConfig config = {PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 0, 0, 0,
                            "../../x"};
    dumper().write("ab", 2, config, android::OrvPcmDump::getPcmFileName(config));
    EXPECT_EQ(Lines{"debug_track_.._.._x.pcm"}, listDir(dumpDir()));
}

TEST_F(PcmDumpWriter, UseOrPointOutOfRangeWritesNothing) {
    const PcmDumpConfig configs[] = {
            {static_cast<PcmDumpUse>(4), PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 1, 0, 0, "x"},
            {static_cast<PcmDumpUse>(-1), PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, 1, 0, 0, "x"},
            {PCM_DUMP_USE_PLAYBACK, pointOf(6), PCM_DUMP_FLAG_FORCE, 1, 0, 0, "x"},
    };
    for (const PcmDumpConfig& config : configs) {
        dumper().write("ab", 2, config, android::OrvPcmDump::getPcmFileName(config));
    }
    EXPECT_TRUE(listDir(dumpDir()).empty());
    EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace orv_test
