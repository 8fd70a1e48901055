// The audio event log: its file name, mode and line format, the cut of long texts, a missing or
// booby-trapped log directory, the logger instance, and concurrent callers.
#include <ctype.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include <OrvCoreUtils.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "FakeClock.h"
#include "TestSupport.h"

using android::AudioLogger;

namespace orv_test {
namespace {

/** Seconds since the epoch of a local calendar time. */
time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm local = {};
    // struct tm counts years from 1900 and months from 0, so 2024 and 3 are stored as 124 and 2.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime() find out from the time zone whether summer time applies; with 0, a time inside
    // a summer-time period would come out shifted.
    local.tm_isdst = -1;
    return mktime(&local);
}

/** "audio_log_20YYMMDDhhmmss.logs" of a local time. */
std::string logNameAt(time_t seconds) {
    struct tm local = {};
    // Undoes localTime() in the same time zone: the second made from 2024, 3, 5, 14, 7, 9 gives
    // "audio_log_20240305140709.logs".
    localtime_r(&seconds, &local);
    char name[64];
    snprintf(name, sizeof(name), "audio_log_%04d%02d%02d%02d%02d%02d.logs", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

/**
 * Splits one log line (without its newline) into the time text "MM-DD hh:mm:ss.mmm" and what
 * follows "00000 00000 D  "; false when the line does not have that form.
 */
bool splitLine(const std::string& line, std::string* timeText, std::string* rest) {
    // A 'd' stands for any digit and every other character for itself. The form is 18 characters
    // long and kFixed 16, so the text after them starts at offset 34.
    static const std::string kTimeForm = "dd-dd dd:dd:dd.ddd";
    static const std::string kFixed = " 00000 00000 D  ";
    // Keeps line[i] within the string in the loop below; a line of exactly 34 characters can pass
    // and gives an empty rest.
    if (line.size() < kTimeForm.size() + kFixed.size()) return false;
    for (size_t i = 0; i < kTimeForm.size(); ++i) {
        // The cast matters because isdigit() is undefined for a negative char, which a byte above
        // 0x7f can be.
        const bool ok = kTimeForm[i] == 'd' ? isdigit(static_cast<unsigned char>(line[i])) != 0
                                            : line[i] == kTimeForm[i];
        if (!ok) return false;
    }
    // The outputs are written after this last check, so a false return leaves both untouched.
    if (line.compare(kTimeForm.size(), kFixed.size(), kFixed) != 0) return false;
    *timeText = line.substr(0, kTimeForm.size());
    *rest = line.substr(kTimeForm.size() + kFixed.size());
    return true;
}

AudioLogger* currentLogger() {
    // mAudioLogger is shared state, read here under dump_state_mutex. The lock is gone when the
    // pointer is returned, so the tests compare it and do not dereference it.
    pthread_mutex_lock(&dump_state_mutex);
    AudioLogger* logger = mAudioLogger;
    pthread_mutex_unlock(&dump_state_mutex);
    return logger;
}

class AudioLog : public RootTest {
  protected:
    // The fake time outlasts the call that sets it. gtest runs TearDown() even after a failed
    // ASSERT, so the clock is switched back in that case too.
    void TearDown() override { fakeClockOff(); }

    /** The content of the log file @p name as it is on disk now. */
    std::string logContent(const std::string& name) const {
        return readFile(audioLogDir() + "/" + name);
    }
};

TEST_F(AudioLog, FileNamedAfterTheLocalTimeOfOpening) {
    umask(077);  // the mode must come from the library
    // The real clock may tick during the call, so it is read before and after, and the name of any
    // second in that span is accepted: 09 and 10 give two candidates.
    const time_t before = time(nullptr);
    orv_audio_log("Mixer", "start");
    const time_t after = time(nullptr);

    const std::vector<std::string> files = listDir(audioLogDir());
    ASSERT_EQ(1u, files.size());
    std::set<std::string> possible;
    for (time_t second = before; second <= after; ++second) possible.insert(logNameAt(second));
    EXPECT_EQ(1u, possible.count(files[0])) << files[0];
    EXPECT_EQ(0666, modeOf(audioLogDir() + "/" + files[0]));

    const std::string content = logContent(files[0]);
    ASSERT_FALSE(content.empty());
    ASSERT_EQ('\n', content.back());
    std::string timeText, rest;
    ASSERT_TRUE(splitLine(content.substr(0, content.size() - 1), &timeText, &rest)) << content;
    EXPECT_EQ("Mixer: start", rest);
    struct tm local = {};
    localtime_r(&before, &local);
    EXPECT_EQ(local.tm_mon + 1, std::stoi(timeText.substr(0, 2)));
    EXPECT_EQ(local.tm_mday, std::stoi(timeText.substr(3, 2)));
}

TEST_F(AudioLog, OpeningCallWritesItsLineAndLaterCallsAppend) {
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 250000);
    orv_audio_log("Mixer", "start");
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 10), 250000);
    orv_audio_log("Mixer", "next %d", 2);
    // The date changes here, yet the line goes to the file opened at 14:07:09: the name is fixed
    // by the open, while each line carries its own time.
    fakeClockSet(localTime(2024, 3, 6, 0, 0, 1), 0);
    orv_audio_log("Track", "%s", "later");

    // One file per process, named after its first line.
    EXPECT_EQ(std::vector<std::string>{"audio_log_20240305140709.logs"}, listDir(audioLogDir()));
    EXPECT_EQ(
            "03-05 14:07:09.250 00000 00000 D  Mixer: start\n"
            "03-05 14:07:10.250 00000 00000 D  Mixer: next 2\n"
            "03-06 00:00:01.000 00000 00000 D  Track: later\n",
            logContent("audio_log_20240305140709.logs"));
}

struct TimeCase {
    const char* name;
    int year, month, day, hour, minute, second;
    long microseconds;
    const char* fileName;
    const char* timeText;
};

class AudioLogTime : public AudioLog, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(AudioLogTime, FormatsNameAndTimeText) {
    const TimeCase& c = GetParam();
    fakeClockSet(localTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.microseconds);
    orv_audio_log("Tag", "text");
    EXPECT_EQ(std::vector<std::string>{c.fileName}, listDir(audioLogDir()));
    EXPECT_EQ(std::string(c.timeText) + " 00000 00000 D  Tag: text\n", logContent(c.fileName));
}

// Microseconds beyond the last whole millisecond are dropped, not rounded: 999 gives .000, 1000
// gives .001 and 999999 gives .999. Rounding would carry the NewYearsEve row into the next year.
const TimeCase kTimeCases[] = {
        {"QuarterSecond", 2024, 3, 5, 14, 7, 10, 250000, "audio_log_20240305140710.logs",
         "03-05 14:07:10.250"},
        {"WholeSecond", 2024, 3, 5, 14, 7, 10, 0, "audio_log_20240305140710.logs",
         "03-05 14:07:10.000"},
        {"FiveMicrosecondsPast", 2024, 3, 5, 14, 7, 10, 5, "audio_log_20240305140710.logs",
         "03-05 14:07:10.000"},
        {"JustUnderAMillisecond", 2024, 3, 5, 14, 7, 10, 999, "audio_log_20240305140710.logs",
         "03-05 14:07:10.000"},
        {"OneMillisecond", 2024, 3, 5, 14, 7, 10, 1000, "audio_log_20240305140710.logs",
         "03-05 14:07:10.001"},
        {"LastMicrosecond", 2024, 3, 5, 14, 7, 10, 999999, "audio_log_20240305140710.logs",
         "03-05 14:07:10.999"},
        {"NewYearsEve", 2023, 12, 31, 23, 59, 59, 999999, "audio_log_20231231235959.logs",
         "12-31 23:59:59.999"},
        {"NewYear", 2025, 1, 1, 0, 0, 0, 0, "audio_log_20250101000000.logs", "01-01 00:00:00.000"},
        {"LeapDay", 2024, 2, 29, 9, 5, 3, 10000, "audio_log_20240229090503.logs",
         "02-29 09:05:03.010"},
};

INSTANTIATE_TEST_SUITE_P(Table, AudioLogTime, ::testing::ValuesIn(kTimeCases), CaseName());

class AudioLogCut : public AudioLog, public ::testing::WithParamInterface<size_t> {};

// The letters run through the alphabet, so a lost or shifted character shows. For length 300 the
// last one kept is at index 254, a 'u'; length 0 still writes a line with its tag and newline.
TEST_P(AudioLogCut, TextIsCutTo255Characters) {
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    std::string text;
    for (size_t i = 0; i < GetParam(); ++i) text += static_cast<char>('a' + i % 26);
    orv_audio_log("Cut", "%s", text.c_str());
    EXPECT_EQ("03-05 14:07:09.000 00000 00000 D  Cut: " + text.substr(0, 255) + "\n",
              logContent("audio_log_20240305140709.logs"));
}

INSTANTIATE_TEST_SUITE_P(Table, AudioLogCut, ::testing::Values(0, 254, 255, 256, 300, 1000),
                         NumberName("Length", "LengthMinus"));

TEST_F(AudioLog, CutCountsTheFormattedText) {
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    // "%0300d" turns 7 into 299 zeros and the 7, so the cut after 255 characters leaves nothing
    // but zeros. The limit counts the output, not the short format string.
    orv_audio_log("Cut", "%0300d|%s", 7, "never seen");
    EXPECT_EQ("03-05 14:07:09.000 00000 00000 D  Cut: " + std::string(255, '0') + "\n",
              logContent("audio_log_20240305140709.logs"));
}

// A file of this process's own already at the log's name (plain, one link) is appended to and
// gets the log's mode, whatever mode it had.
TEST_F(AudioLog, OwnExistingFileIsAppendedToAndGetsTheLogsMode) {
    const std::string name = "audio_log_20240305140709.logs";
    writeFile(audioLogDir() + "/" + name, "earlier\n");
    ASSERT_EQ(0, chmod((audioLogDir() + "/" + name).c_str(), 0600));
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    orv_audio_log("Tag", "appended");
    EXPECT_EQ("earlier\n03-05 14:07:09.000 00000 00000 D  Tag: appended\n", logContent(name));
    EXPECT_EQ(0666, modeOf(audioLogDir() + "/" + name));
}

TEST_F(AudioLog, MissingDirectoryRetriesEveryCallWithItsOwnTime) {
    removeTree(audioLogDir());
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    orv_audio_log("Tag", "lost one");
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 10), 0);
    orv_audio_log("Tag", "lost two");
    EXPECT_FALSE(exists(audioLogDir()));  // not made by the library

    makeDirs(audioLogDir());
    // The file takes the time of the call that first succeeds, second 11, and the two texts lost
    // before it are not written later.
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 11), 500000);
    orv_audio_log("Tag", "kept");
    EXPECT_EQ(std::vector<std::string>{"audio_log_20240305140711.logs"}, listDir(audioLogDir()));
    EXPECT_EQ("03-05 14:07:11.500 00000 00000 D  Tag: kept\n",
              logContent("audio_log_20240305140711.logs"));
}

// A full disk (the file-size limit, with its signal ignored) lets a line in only in part: the
// file is cut back to its last whole line, and the next line begins a line of its own.
struct FullCase {
    const char* name;
    size_t fits;  // bytes of the second line that still fit (SIZE_MAX: all but its newline)
};

class AudioLogFull : public AudioLog, public ::testing::WithParamInterface<FullCase> {};

TEST_P(AudioLogFull, PartOfALineIsCutBackAndTheNextLineStandsAlone) {
    const std::string name = "audio_log_20240305140709.logs";
    const std::string first = "03-05 14:07:09.000 00000 00000 D  Tag: first\n";
    const std::string second = "03-05 14:07:10.000 00000 00000 D  Tag: second, cut short\n";
    const std::string third = "03-05 14:07:11.000 00000 00000 D  Tag: third\n";
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    orv_audio_log("Tag", "first");
    ASSERT_EQ(first, logContent(name));

    // The second line has 57 bytes with its newline, so SIZE_MAX becomes 56 here. The first line
    // has 45, which makes the file limit 46, 65 or 101 bytes for the three cases.
    const size_t fits = GetParam().fits < second.size() ? GetParam().fits : second.size() - 1;
    // Without this, the write past the limit would end the process by SIGXFSZ instead of coming
    // back short or failing with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &limit));
    const struct rlimit unlimited = limit;
    // Just the soft limit is lowered, so the saved values can be put back without special rights.
    // It binds every regular file the process writes, hence the restore before the content is
    // checked.
    limit.rlim_cur = first.size() + fits;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 10), 0);
    orv_audio_log("Tag", "second, cut short");
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &unlimited));
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(first, logContent(name));

    fakeClockSet(localTime(2024, 3, 5, 14, 7, 11), 0);
    orv_audio_log("Tag", "third");
    // Had a piece of the second line stayed in the file, the third would be glued to it.
    EXPECT_EQ(first + third, logContent(name));
}

// Bytes of the second line that still fit: one, some, all but its newline.
const FullCase kFullCases[] = {
        {"Bytes1", 1},
        {"Bytes20", 20},
        {"AllButTheNewline", SIZE_MAX},
};
INSTANTIATE_TEST_SUITE_P(Table, AudioLogFull, ::testing::ValuesIn(kFullCases), CaseName());

// Characters that a log reader or a terminal could take for a line break or a control sequence,
// beyond the ASCII controls: each of their bytes is written as "\xNN"; other UTF-8 text is kept.
struct EscapeCase {
    const char* name;
    const char* text;
    const char* written;
};

class AudioLogEscape : public AudioLog, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(AudioLogEscape, HiddenLineBreaksAndControlsAreEscapedByteByByte) {
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    // The same bytes serve as tag and, through "%s", as text, so both parts of the line are
    // checked for escaping.
    orv_audio_log(GetParam().text, "%s", GetParam().text);
    const std::string written = GetParam().written;
    EXPECT_EQ("03-05 14:07:09.000 00000 00000 D  " + written + ": " + written + "\n",
              logContent("audio_log_20240305140709.logs"));
}

// A byte from 0x80 to 0x9f is escaped when it stands alone, as in CutSequenceBeforeAC1Byte, where
// the lead byte before it is kept. As part of a complete harmless character it stays, like the
// 0x9f and 0x8e in EmojiKept. HyphenationPointKept and NoBreakSpaceKept pin the edges of the
// escaped ranges. In C++ a \x escape swallows all hex digits after it, so the text behind one must
// not begin with a digit or a letter from a to f.
const EscapeCase kEscapeCases[] = {
        {"NextLine", "a\xc2\x85z", "a\\xc2\\x85z"},
        {"LineSeparator", "a\xe2\x80\xa8z", "a\\xe2\\x80\\xa8z"},
        {"ParagraphSeparator", "a\xe2\x80\xa9z", "a\\xe2\\x80\\xa9z"},
        {"FirstC1Control", "\xc2\x80", "\\xc2\\x80"},
        {"C1Csi", "\xc2\x9b[31m", "\\xc2\\x9b[31m"},
        {"LastC1Control", "\xc2\x9f", "\\xc2\\x9f"},
        {"LoneCsiByte", "\x9b[31m", "\\x9b[31m"},
        {"LoneC1Bytes", "\x80\x85\x9f", "\\x80\\x85\\x9f"},
        {"CutSequenceBeforeAC1Byte", "\xe2\x80", "\xe2\\x80"},
        {"OverlongNextLine", "\xc1\x85", "\xc1\\x85"},
        {"NoBreakSpaceKept", "\xc2\xa0", "\xc2\xa0"},
        {"LatinKept", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"HyphenationPointKept", "\xe2\x80\xa7", "\xe2\x80\xa7"},
        {"NarrowSpaceKept", "\xe2\x80\xaf", "\xe2\x80\xaf"},
        {"EmojiKept", "\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
        {"LoneHighBytesKept", "\xa0\xff", "\xa0\xff"},
};

INSTANTIATE_TEST_SUITE_P(Table, AudioLogEscape, ::testing::ValuesIn(kEscapeCases), CaseName());

struct LinkCase {
    const char* name;
    bool targetExists;
};

class AudioLogLink : public AudioLog, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(AudioLogLink, LinkAtTheLogPathIsNotFollowed) {
    const std::string target = root() + "/data/precious";
    if (GetParam().targetExists) {
        writeFile(target, "precious");
        // The mode differs from the log's 0666, so a mode change made through the link would show.
        chmod(target.c_str(), 0600);
    }
    const std::string trapped = "audio_log_20240305140709.logs";
    ASSERT_EQ(0, symlink(target.c_str(), (audioLogDir() + "/" + trapped).c_str()));

    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    orv_audio_log("Tag", "must not reach the target");
    if (GetParam().targetExists) {
        EXPECT_EQ("precious", readFile(target));
        EXPECT_EQ(0600, modeOf(target));
    } else {
        // Opening a dangling link for creation would make its target.
        EXPECT_FALSE(exists(target));
    }

    // The open failed, so the next call tries again under its own name.
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 10), 0);
    orv_audio_log("Tag", "real");
    // The link is still listed under its name: the failed open neither removed it nor put a file
    // in its place.
    EXPECT_EQ((std::vector<std::string>{trapped, "audio_log_20240305140710.logs"}),
              listDir(audioLogDir()));
    EXPECT_EQ("03-05 14:07:10.000 00000 00000 D  Tag: real\n",
              logContent("audio_log_20240305140710.logs"));
}

const LinkCase kLinkCases[] = {{"ExistingTarget", true}, {"DanglingTarget", false}};

INSTANTIATE_TEST_SUITE_P(Table, AudioLogLink, ::testing::ValuesIn(kLinkCases), CaseName());

TEST_F(AudioLog, LinksPlantedForTheComingSecondsAreNotFollowed) {
    // On the real clock: trap the names of the next few seconds.
    const std::string target = root() + "/data/precious";
    writeFile(target, "precious");
    const time_t now = time(nullptr);
    // Covers six names, from this second to five seconds later, so the call below meets a link as
    // long as it runs within that time.
    for (time_t second = now; second <= now + 5; ++second) {
        ASSERT_EQ(0, symlink(target.c_str(), (audioLogDir() + "/" + logNameAt(second)).c_str()));
    }
    orv_audio_log("Tag", "must not reach the target");
    EXPECT_EQ("precious", readFile(target));
}

TEST_F(AudioLog, DumpstateInitMakesTheLoggerButNoFile) {
    EXPECT_EQ(nullptr, currentLogger());
    orv_audio_dumpstate_init();
    AudioLogger* logger = currentLogger();
    ASSERT_NE(nullptr, logger);
    EXPECT_TRUE(listDir(audioLogDir()).empty());

    // A second init keeps the first object, and so does create(), which is called here with
    // dump_state_mutex held.
    orv_audio_dumpstate_init();
    EXPECT_EQ(logger, currentLogger());
    pthread_mutex_lock(&dump_state_mutex);
    EXPECT_EQ(logger, AudioLogger::create());
    pthread_mutex_unlock(&dump_state_mutex);

    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 42000);
    orv_audio_log("Tag", "first");
    EXPECT_EQ(logger, currentLogger());
    EXPECT_EQ("03-05 14:07:09.042 00000 00000 D  Tag: first\n",
              logContent("audio_log_20240305140709.logs"));
}

TEST_F(AudioLog, NullTagOrFormatDoesNothing) {
    // A null in either place must return before the logger is made: the pointer stays null and no
    // file appears. The valid call further down then still works as a first call.
    orv_audio_log(nullptr, "text");
    orv_audio_log("Tag", nullptr);
    EXPECT_TRUE(listDir(audioLogDir()).empty());
    EXPECT_EQ(nullptr, currentLogger());
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    orv_audio_log("Tag", "text");
    EXPECT_EQ("03-05 14:07:09.000 00000 00000 D  Tag: text\n",
              logContent("audio_log_20240305140709.logs"));
}

TEST_F(AudioLog, DestroyedLoggerClosesItsFile) {
    fakeClockSet(localTime(2024, 3, 5, 14, 7, 9), 0);
    {
        // A logger of the test's own, not the shared mAudioLogger; it is destroyed at the end of
        // the block, before the file is read.
        AudioLogger logger;
        logger.addLog("Own", "line");
    }
    // On disk as soon as the line was logged, and the destructor closed the file.
    EXPECT_EQ("03-05 14:07:09.000 00000 00000 D  Own: line\n",
              readFile(audioLogDir() + "/audio_log_20240305140709.logs"));
}

TEST_F(AudioLog, ConcurrentCallersNeverInterleaveWithinALine) {
    constexpr int kWriters = 6;
    constexpr int kLines = 300;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([writer] {
            // Each writer has its own letter and length, from 150 times 'a' to 200 times 'f', so a
            // mixed line can be told. The longest text, "5 299 " and 200 letters, has 206
            // characters and stays under the cut at 255.
            const std::string padding(150 + writer * 10, static_cast<char>('a' + writer));
            for (int line = 0; line < kLines; ++line) {
                orv_audio_log("Writer", "%d %d %s", writer, line, padding.c_str());
            }
        });
    }
    for (std::thread& writer : writers) writer.join();

    const std::vector<std::string> files = listDir(audioLogDir());
    // Threads racing to log first must still end up in one file.
    ASSERT_EQ(1u, files.size());
    const std::string content = logContent(files[0]);
    int nextLine[kWriters] = {};
    size_t start = 0;
    int total = 0;
    while (start < content.size()) {
        const size_t end = content.find('\n', start);
        ASSERT_NE(std::string::npos, end);
        const std::string line = content.substr(start, end - start);
        std::string timeText, rest;
        ASSERT_TRUE(splitLine(line, &timeText, &rest)) << line;
        int writer = -1, number = -1, textAt = 0;
        // "%n" stores how many characters were read and does not add to the result, so 2 means
        // that both numbers were found. The blank before it moves textAt to the first padding
        // letter.
        ASSERT_EQ(2, sscanf(rest.c_str(), "Writer: %d %d %n", &writer, &number, &textAt)) << line;
        ASSERT_TRUE(writer >= 0 && writer < kWriters) << line;
        // Lines of different writers may alternate, but those of one writer must come in the order
        // of its calls, with no gap or repeat.
        EXPECT_EQ(nextLine[writer], number);
        EXPECT_EQ(std::string(150 + writer * 10, static_cast<char>('a' + writer)),
                  rest.substr(static_cast<size_t>(textAt)));
        ++nextLine[writer];
        ++total;
        start = end + 1;
    }
    // 6 writers with 300 lines make 1800, so a line lost at the end of a writer's run is noticed
    // too.
    EXPECT_EQ(kWriters * kLines, total);
}

}  // namespace
}  // namespace orv_test
