// Shared helpers of the test suite: the dump root, files on disk, and captured log lines.
#ifndef ORV_TESTS_SUPPORT_TESTSUPPORT_H
#define ORV_TESTS_SUPPORT_TESTSUPPORT_H

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SystemLog.h"

namespace orv_test {

/** The build's dump root (ORV_FS_ROOT), never the real /data. */
std::string root();
/** ORV_FS_ROOT "/data/vendor/log/audiopcm". */
std::string dumpDir();
/** ORV_FS_ROOT "/data/snd". */
std::string audioLogDir();

/** Removes <root>/data and lays it out as a device has it: data/vendor/log and data/snd exist,
 * the dump directory itself does not (unless @p withDumpDir). */
void resetRoot(bool withDumpDir = true);

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
/** Permission bits of @p path (not following a link), or -1. */
int modeOf(const std::string& path);
/** Whole content; empty when the file cannot be read. */
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
void makeDirs(const std::string& path);
void removeTree(const std::string& path);
/** Names in @p dir, sorted, without "." and "..". */
std::vector<std::string> listDir(const std::string& dir);
/** Paths in the dump directory that the library set the entry @p name aside as
 * ("<name>.aside-..."), sorted. */
std::vector<std::string> setAsidePaths(const std::string& name);
/** A byte string 0, 1, 2, ... of @p count bytes (wrapping at 256), starting at @p first. */
std::string byteRamp(size_t count, unsigned first = 0);
/** The bytes of byteRamp() at @p offsets, in that order (each offset's low 8 bits): what a
 * packing of a ramp is expected to keep. */
std::string rampBytesAt(std::initializer_list<int> offsets);

struct LogLine {
    int priority;
    std::string tag;
    std::string message;
};

/** "<priority letter>/<tag>: <message>", a line as LogCapture::tagged() shows it. */
std::string taggedLine(int priority, const std::string& tag, const std::string& message);

/**
 * Captures the system log lines of this process, of every priority, while it lives (through
 * setLogSink(), on either platform). One at a time per process.
 */
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    std::vector<LogLine> lines() const;
    /** Messages only, in order, optionally of one tag. */
    std::vector<std::string> messages(const std::string& tag = "") const;
    /** Every line as "<priority letter>/<tag>: <message>" ("D/OrvPcmDump: create ..."). */
    std::vector<std::string> tagged() const;
    /** How many messages of @p tag equal @p message. */
    int count(const std::string& tag, const std::string& message) const;
    void clear();
};

/** Formats "%p" of @p object the way the library logs it. */
std::string addressOf(const void* object);

/**
 * Base fixture: a fresh root (dump directory present) and a log capture for each test.
 */
class RootTest : public ::testing::Test {
  protected:
    void SetUp() override { resetRoot(); }
    LogCapture mLog;
};

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_TESTSUPPORT_H
