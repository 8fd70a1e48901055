// The main dumper: construction, directory creation and the writer.

#define LOG_TAG "OrvPcmDump"

#include <OrvCoreUtils.h>

#include <log/log.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpStream.h"
#include "dump_io/DumpTree.h"
#include "dump_io/DumperAccess.h"
#include "dump_io/PointSwitches.h"
#include "dump_io/SafeName.h"
#include "dump_io/StreamOpening.h"
#include "pcm_dump/MainDumperLog.h"

namespace android {

const dump::StreamWords dump::kMainDumperWords = {
        [](const char* path, const void* owner) {
            __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "create fileName %s [%p]", path, owner);
        },
        [](const char* path, const void* owner) {
            __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "could not open fileName %s [%p]", path,
                                owner);
        },
        [](const char* path, const void* owner) {
            __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                                "fileName %s is held by another writer, not opened [%p]", path,
                                owner);
        },
        [](const char* path, unsigned long long keptBytes, const void* owner) {
            __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                                "could not write fileName %s, kept %llu bytes [%p]", path,
                                keptBytes, owner);
        },
        [](const char* path, unsigned long long freeBytes, unsigned long long reserveBytes,
           const void* owner) {
            __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                                "storage low, dropping fileName %s (%llu bytes free, reserve "
                                "%llu) [%p]",
                                path, freeBytes, reserveBytes, owner);
        },
        [](const char* path, const void* owner) {
            __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                                "storage back, writing fileName %s [%p]", path, owner);
        },
};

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
    const dump::StreamWords& words() const { return dump::kMainDumperWords; }
    const void* owner() const { return &mDumper; }
    bool createFailed() const { return mCreateFailed; }
    bool retryAfterFailure() {
        dump::closeQuietly(mDirFd);
        mDirFd = -1;
        mMakeDirFailed = !mDumper.makeDir(PCM_DUMP_BASE_DIR);
        return !mMakeDirFailed;
    }
    void failed(const String8& path) {
        mCreateFailed = true;
        if (!mMakeDirFailed) dump::kMainDumperWords.couldNotOpen(path.string(), &mDumper);
    }
    // Counts as a failed create (so it is not tried on every buffer), in words of its own.
    void heldByOther(const String8& path) {
        mCreateFailed = true;
        dump::kMainDumperWords.heldByOther(path.string(), &mDumper);
    }

  private:
    OrvPcmDump& mDumper;
    int mDirFd = -1;
    bool mMakeDirFailed = false;
    bool mCreateFailed = false;
};

}  // namespace

OrvPcmDump::OrvPcmDump()
    : mDumpState{}, mRecDumpDirFd(-1), mRecDumpEnabled(false), mOpenFailed(false), mRecDumpSize(0) {
    mRecDumpDir[0] = '\0';
    makeDir(PCM_DUMP_BASE_DIR);
}

OrvPcmDump::~OrvPcmDump() {
    dump::forgetAll(mEntries);
    dump::closeQuietly(mRecDumpDirFd);
}

bool OrvPcmDump::makeDir(const char* path) {
    return dump::reportMakeDir(LOG_TAG, this, path, dump::makeDirectoryPath(path));
}

void OrvPcmDump::write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                       const String8& name) {
    dump::DumperAccess::write_l(*this, buffer, bytes, config, dump::NameView(name));
}

void dump::DumperAccess::write_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                                 const PcmDumpConfig& config, NameView name) {
    if (buffer == nullptr || name.length == 0) return;
    if ((config.flags & PCM_DUMP_FLAG_FORCE) == 0 && !pointIsOn(dumper.mDumpState, config.point)) {
        return;
    }
    const SafeName key(name);
    DumpFileEntry* target = findEntry(dumper.mEntries, key.get());
    if (target == nullptr) {
        // A failed open stops new files only: streams already open keep every buffer.
        if (dumper.mOpenFailed) return;
        DumpDirFilePolicy policy(dumper);
        target = findOrOpenStream(dumper.mEntries, key.get(), config.use, config.point, policy);
        if (target == nullptr) {
            // A file that could not be created or that another writer holds latches; one the
            // storage reserve or the table refused does not.
            if (policy.createFailed()) dumper.mOpenFailed = true;
            return;
        }
    }
    appendBuffer(*target, buffer, bytes, config.format,
                 (config.flags & PCM_DUMP_FLAG_PACK_HIGH_BYTES) != 0);
}

}  // namespace android
