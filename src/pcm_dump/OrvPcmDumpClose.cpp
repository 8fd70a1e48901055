// The main dumper: closing open dump files and deleting dump files.

#define LOG_TAG "OrvPcmDump"

#include <OrvCoreUtils.h>

#include <log/log.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/StreamLife.h"
#include "pcm_dump/OrvPcmDumpWriter.h"

namespace android {

void OrvPcmDump::stop(PcmDumpPoint /*point*/, const String8& name) {
    dump::closeNamed(mEntries, mGuard, name);
}

void OrvPcmDump::stop(PcmDumpUse use, PcmDumpPoint point) {
    dump::closeUsePoint(mEntries, mGuard, use, point);
}

void OrvPcmDump::stopByPoint(PcmDumpPoint point) {
    // The closes wait until the latch and the point's failed names are reset too.
    const dump::DeferredCloseScope closes(mGuard);
    dump::closePoint(mEntries, mGuard, point);
    mOpenFailed = false;
    pcm_dump::OrvPcmDumpWriter::forgetFailedNames_l(*this, point, false);
}

void OrvPcmDump::deleteFiles(const char* dir, const char* pattern) {
    if (!dump::deleteMatchingFiles(mEntries, mGuard, dir, pattern)) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s stopped early, %s [%p]", "deleteFiles",
                            dir, this);
    }
}

}  // namespace android
