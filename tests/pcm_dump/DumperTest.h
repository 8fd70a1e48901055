// Fixture and helpers shared by the tests of the main dumper: a dumper made after the root is
// reset, a restrictive creation mask, and short forms for descriptors, paths and log lines.
#ifndef ORV_TESTS_PCM_DUMP_DUMPERTEST_H
#define ORV_TESTS_PCM_DUMP_DUMPERTEST_H

#include <OrvCoreUtils.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <log/log.h>

#include <optional>
#include <string>
#include <vector>

#include "DumpPaths.h"
#include "DumperLines.h"
#include "ProcessFiles.h"
#include "TestSupport.h"

namespace orv_test {

inline PcmDumpConfig dumpConfig(int use, int point, int flags = 0, int format = 0) {
    PcmDumpConfig config = {};
    config.use = static_cast<PcmDumpUse>(use);
    config.point = static_cast<PcmDumpPoint>(point);
    config.flags = flags;
    config.format = format;
    return config;
}

inline PcmDumpPoint pointOf(int point) {
    return static_cast<PcmDumpPoint>(point);
}

/**
 * Each test gets a fresh root with the dump directory, a umask of 077 (so that every mode the
 * library sets is visibly its own), a dumper of its own and an empty log capture.
 */
class DumperTest : public RootTest {
  protected:
    void SetUp() override {
        RootTest::SetUp();
        umask(077);
        mDumper.emplace();
        mLog.clear();
    }

    android::OrvPcmDump& dumper() { return *mDumper; }
    /** The dumper's address as its log lines show it. */
    std::string address() { return addressOf(&*mDumper); }
    /** The log messages of this test's dumper. */
    DumperLines lines() { return DumperLines::main(&*mDumper); }

    /** A second name for @p path outside the dump directory, so that a file's content and open
     * state can be checked after the library deleted it. */
    std::string holdLink(const std::string& path) {
        const std::string hold = root() + "/data/hold-" + std::to_string(mHolds++);
        EXPECT_EQ(0, link(path.c_str(), hold.c_str()));
        return hold;
    }

    /** A forced write of @p bytes under the ready @p name. */
    void forceWrite(const std::string& name, const std::string& bytes, int point = 1,
                    int format = 1, int flags = 0, int use = 1) {
        const PcmDumpConfig config = dumpConfig(use, point, flags | PCM_DUMP_FLAG_FORCE, format);
        dumper().write(bytes.data(), static_cast<uint32_t>(bytes.size()), config,
                       android::String8(name.c_str()));
    }

    /** Sets the dumper's open-failure latch as a dump directory that cannot be used does: while
     * the first buffer of @p name comes, a file stands where the directory belongs. */
    void latchThroughBrokenDumpDir(const std::string& name) {
        const std::string away = dumpDir() + ".away";
        ASSERT_EQ(0, rename(dumpDir().c_str(), away.c_str()));
        writeFile(dumpDir(), "not a directory");
        forceWrite(name, "x");
        ASSERT_EQ(0, unlink(dumpDir().c_str()));
        ASSERT_EQ(0, rename(away.c_str(), dumpDir().c_str()));
    }

    /** A record buffer of @p bytes under @p name. */
    void recWrite(const std::string& name, const std::string& bytes, int point = 0, int format = 1,
                  int flags = 0) {
        const PcmDumpConfig config = dumpConfig(3, point, flags, format);
        dumper().rec_write(bytes.data(), static_cast<uint32_t>(bytes.size()), config,
                           android::String8(name.c_str()));
    }

    /** Every captured line as "<priority letter>/<tag>: <message>". */
    std::vector<std::string> logged() const { return mLog.tagged(); }

    /** The line "D/OrvPcmDump: create fileName <path> [<dumper>]". */
    std::string createLine(const std::string& path) {
        return taggedLine(ANDROID_LOG_DEBUG, kMainTag, lines().create(path));
    }
    std::string couldNotOpenLine(const std::string& path) {
        return taggedLine(ANDROID_LOG_DEBUG, kMainTag, lines().couldNotOpen(path));
    }
    std::string makeDirCreatedLine(const std::string& dir) {
        return taggedLine(ANDROID_LOG_VERBOSE, kMainTag, lines().makeDirCreated(dir));
    }
    std::string makeDirFailedLine(const std::string& dir) {
        return taggedLine(ANDROID_LOG_VERBOSE, kMainTag, lines().makeDirFailed(dir));
    }

    std::optional<android::OrvPcmDump> mDumper;
    int mHolds = 0;
};

}  // namespace orv_test

#endif  // ORV_TESTS_PCM_DUMP_DUMPERTEST_H
