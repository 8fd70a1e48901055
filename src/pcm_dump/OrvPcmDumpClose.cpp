// The main dumper: closing open dump files and deleting dump files.

#include <OrvCoreUtils.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/SafeName.h"

namespace android {

void OrvPcmDump::stop(PcmDumpPoint /*point*/, const String8& name) {
    dump::closeNamed(mEntries, dump::SafeName(name).get());
}

void OrvPcmDump::stop(PcmDumpUse use, PcmDumpPoint point) {
    dump::closeUsePoint(mEntries, use, point);
}

void OrvPcmDump::stopByPoint(PcmDumpPoint point) {
    dump::closePoint(mEntries, point);
    mOpenFailed = false;
}

void OrvPcmDump::deleteFiles(const char* dir, const char* pattern) {
    dump::deleteMatchingFiles(mEntries, dir, pattern);
}

}  // namespace android
