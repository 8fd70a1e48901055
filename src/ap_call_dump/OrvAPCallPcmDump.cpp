// The AP-call dumper: construction and its file operations, twins of the main dumper's with the
// differences of this dumper (no latch, no force, no directory creation on a failed open).

#define LOG_TAG "OrvAPCallPcmDump"

#include <OrvCoreUtils.h>

#include <log/log.h>

#include "ap_call_dump/OrvAPCallPcmDumpWriter.h"
#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpStream.h"
#include "dump_io/DumpTree.h"
#include "dump_io/PointSwitches.h"
#include "dump_io/SafeName.h"
#include "dump_io/StreamLife.h"
#include "dump_io/StreamOpening.h"
#include "dump_io/StreamWordsLog.h"

namespace android {

namespace {

const dump::StreamWords kAPCallWords = ORV_STREAM_WORDS(LOG_TAG, "  %p");

}  // namespace

OrvAPCallPcmDump::OrvAPCallPcmDump()
    : mAPDumpState(false),
      mOrgDumpState(false),
      mDumpState{},
      mDumpDirFd(-1),
      mGuard(nullptr),
      mDumpGeneration(0),
      mNoRoomLogged(false) {
    mDumpDir[0] = '\0';
    dump::makeDirectoryPath(PCM_DUMP_BASE_DIR);
    mDumpState[PCM_DUMP_POINT_TRACK] = false;
    stopByPoint(PCM_DUMP_POINT_TRACK);
    mDumpState[PCM_DUMP_POINT_HAL] = false;
    stopByPoint(PCM_DUMP_POINT_HAL);
}

OrvAPCallPcmDump::~OrvAPCallPcmDump() {
    dump::forgetAll(mEntries);
    dump::closeQuietly(mDumpDirFd);
}

bool OrvAPCallPcmDump::getAPDumpState() {
    return mAPDumpState;
}

bool OrvAPCallPcmDump::makeDir(const char* path) {
    return dump::makeDirectoryPath(path) != dump::DirResult::kFailed;
}

void OrvAPCallPcmDump::write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                             const String8& name) {
    ap_call_dump::OrvAPCallPcmDumpWriter::write_l(*this, buffer, bytes, config,
                                                  dump::NameView(name));
}

// The writer: finds the stream's file or creates it in the held AP-call directory, then appends
// the buffer with the lock let go.
void ap_call_dump::OrvAPCallPcmDumpWriter::write_l(OrvAPCallPcmDump& dumper, const void* buffer,
                                                   uint32_t bytes, const PcmDumpConfig& config,
                                                   dump::NameView name) {
    if (buffer == nullptr || name.length == 0) return;
    // Before the first AP-call dump, and after its end, there is no directory to write into.
    if (dumper.mDumpDirFd < 0) return;
    if (!dump::pointIsOn(dumper.mDumpState, config.point)) return;
    const dump::SafeName key(name);
    auto runs = [&dumper, &config] { return dump::pointIsOn(dumper.mDumpState, config.point); };
    dump::HeldDirFilePolicy<decltype(runs)> policy(kAPCallWords, &dumper, dumper.mDumpDirFd,
                                                   dumper.mDumpDir, dumper.mDumpGeneration,
                                                   dumper.mNoRoomLogged, runs);
    dump::DumpStream* target = dump::findOrOpenStream_l(dumper.mEntries, dumper.mGuard, key.get(),
                                                        config.use, config.point, policy);
    dump::writeTakenStream_l(target, dumper.mGuard, buffer, bytes, config.format,
                             (config.flags & PCM_DUMP_FLAG_PACK_HIGH_BYTES) != 0,
                             config.channelCount);
}

void OrvAPCallPcmDump::stop(PcmDumpPoint /*point*/, const String8& name) {
    dump::closeNamed(mEntries, mGuard, name);
}

void OrvAPCallPcmDump::stop(PcmDumpUse use, PcmDumpPoint point) {
    dump::closeUsePoint(mEntries, mGuard, use, point);
}

void OrvAPCallPcmDump::stopByPoint(PcmDumpPoint point) {
    dump::closePoint(mEntries, mGuard, point);
}

void OrvAPCallPcmDump::deleteFiles(const char* dir, const char* pattern) {
    if (!dump::deleteMatchingFiles(mEntries, mGuard, dir, pattern)) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s stopped early, %s  %p", "deleteFiles",
                            dir, this);
    }
}

}  // namespace android
