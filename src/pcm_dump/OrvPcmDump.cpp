// The main dumper: construction, directory creation and the writer.

#define LOG_TAG "OrvPcmDump"

#include <OrvCoreUtils.h>

#include <log/log.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpStream.h"
#include "dump_io/DumpTree.h"
#include "dump_io/SafeName.h"
#include "dump_io/StreamOpening.h"
#include "pcm_dump/MakeDirReport.h"
#include "dump_io/PointSwitches.h"

namespace android {

namespace {

// New files of write() go into the dump directory, opened afresh for each; a failed create is
// tried once more after making the directory, unless that fails too (it has said so then).
class DumpDirFilePolicy {
public:
    explicit DumpDirFilePolicy(OrvPcmDump& dumper) : mDumper(dumper) {}
    ~DumpDirFilePolicy() { dump::closeQuietly(mDirFd); }
    DumpDirFilePolicy(const DumpDirFilePolicy&) = delete;
    DumpDirFilePolicy& operator=(const DumpDirFilePolicy&) = delete;

    int directoryFd() {
        if (mDirFd < 0) mDirFd = dump::openDumpDirectory();
        return mDirFd;
    }
    const char* directoryPath() const { return PCM_DUMP_BASE_DIR; }
    bool createFailed() const { return mCreateFailed; }
    bool retryAfterFailure() {
        dump::closeQuietly(mDirFd);
        mDirFd = -1;
        mMakeDirFailed = !mDumper.makeDir(PCM_DUMP_BASE_DIR);
        return !mMakeDirFailed;
    }
    void opened(const String8& path) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "create fileName %s [%p]", path.string(),
                            &mDumper);
    }
    void failed(const String8& path) {
        mCreateFailed = true;
        if (mMakeDirFailed) return;
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "could not open fileName %s [%p]",
                            path.string(), &mDumper);
    }

private:
    OrvPcmDump& mDumper;
    int mDirFd = -1;
    bool mMakeDirFailed = false;
    bool mCreateFailed = false;
};

}  // namespace

OrvPcmDump::OrvPcmDump()
    : mDumpState{},
      mRecDumpDirFd(-1),
      mRecDumpEnabled(false),
      mOpenFailed(false),
      mRecDumpSize(0) {
    mRecDumpDir[0] = '\0';
    makeDir(PCM_DUMP_BASE_DIR);
}

OrvPcmDump::~OrvPcmDump() { dump::closeQuietly(mRecDumpDirFd); }

bool OrvPcmDump::makeDir(const char* path) {
    return dump::reportMakeDir(LOG_TAG, this, path, dump::makeDirectoryPath(path));
}

void OrvPcmDump::write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                       const String8& name) {
    if (buffer == nullptr || name.isEmpty() || mOpenFailed) return;
    if ((config.flags & PCM_DUMP_FLAG_FORCE) == 0 && !dump::pointIsOn(mDumpState, config.point)) {
        return;
    }
    const dump::SafeName key(name);
    DumpDirFilePolicy policy(*this);
    DumpFileEntry* target =
            dump::findOrOpenStream(mEntries, key.get(), config.use, config.point, policy);
    if (target == nullptr) {
        // A file that could not be created latches; an entry the table could not take does not.
        if (policy.createFailed()) mOpenFailed = true;
        return;
    }
    dump::appendBuffer(*target, buffer, bytes, config.format,
                       (config.flags & PCM_DUMP_FLAG_PACK_HIGH_BYTES) != 0);
}

}  // namespace android
