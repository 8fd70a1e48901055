// The main dumper: construction, directory creation and the writer.

#define LOG_TAG "OrvPcmDump"

#include <OrvCoreUtils.h>

#include <log/log.h>

#include "DumpEntryTable.h"
#include "DumpFileIo.h"

namespace android {

OrvPcmDump::OrvPcmDump()
    : mDumpState{}, mRecDumpEnabled(false), mOpenFailed(false), mRecDumpSize(0) {
    mRecDumpDir[0] = '\0';
    makeDir(PCM_DUMP_BASE_DIR);
}

OrvPcmDump::~OrvPcmDump() {}

bool OrvPcmDump::makeDir(const char* path) {
    switch (dump::makeDirectory(path)) {
        case dump::DirResult::kExisted:
            return true;
        case dump::DirResult::kFailed:
            __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "%s is failed, %s [%p]", "makeDir",
                                path, this);
            return false;
        case dump::DirResult::kCreated:
            __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "%s create, %s [%p]", "makeDir",
                                path, this);
            return true;
    }
    return false;
}

void OrvPcmDump::write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                       const String8& name) {
    if (buffer == nullptr || name.isEmpty() || mOpenFailed) return;
    if ((config.flags & PCM_DUMP_FLAG_FORCE) == 0 && !dump::pointIsOn(mDumpState, config.point)) {
        return;
    }
    const dump::SafeName key(name);
    FILE* target = dump::findStream(mEntries, key.get());
    if (target == nullptr) {
        const String8 path = dump::dumpFilePath(PCM_DUMP_BASE_DIR, key.get());
        target = dump::openDumpFile(path.string());
        if (target == nullptr) {
            // The directory may have gone since construction: make it and try once more.
            if (!makeDir(PCM_DUMP_BASE_DIR)) {
                mOpenFailed = true;
                return;
            }
            target = dump::openDumpFile(path.string());
            if (target == nullptr) {
                __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "could not open fileName %s [%p]",
                                    path.string(), this);
                mOpenFailed = true;
                return;
            }
        }
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "create fileName %s [%p]", path.string(),
                            this);
        target = dump::addEntry(mEntries, target, key.get(), config.use, config.point);
        if (target == nullptr) return;
    }
    dump::writeSamples(target, buffer, bytes, config.format,
                       (config.flags & PCM_DUMP_FLAG_PACK_HIGH_BYTES) != 0);
}

}  // namespace android
