// The main dumper's per-point switches and the dump-state commands.

#include <OrvCoreUtils.h>

#include <stdlib.h>

#include <cutils/properties.h>

#include "dump_io/PointSwitches.h"
#include "dump_io/StreamLife.h"
#include "pcm_dump/OrvPcmDumpWriter.h"

namespace android {

namespace {

// The point that an off/on command pair (0/1 .. 10/11) switches; the pairs do not follow the
// order of the points.
constexpr PcmDumpPoint kCommandPairPoint[] = {
        PCM_DUMP_POINT_PROXY,     PCM_DUMP_POINT_HAL,    PCM_DUMP_POINT_TRACK,
        PCM_DUMP_POINT_RESAMPLER, PCM_DUMP_POINT_THREAD, PCM_DUMP_POINT_EFFECTS,
};

}  // namespace

// Ends up in one of two paths. Commands 0 to 11 are off/on pairs decoded by arithmetic: the half
// picks the table entry and an odd number means on, so 7 gives entry 3, the resampler, on, and 4
// gives entry 2, the track point, off. Commands outside that range go to the switch, where an
// unknown one has no effect beyond forgetting the failed names.
void OrvPcmDump::setDumpState(int command) {
    const dump::DeferredCloseScope closes(mGuard);
    // Every command gives the names that failed another try.
    pcm_dump::OrvPcmDumpWriter::forgetFailedNames_l(*this, 0, true);
    if (command >= PCM_DUMP_CMD_PROXY_OFF && command <= PCM_DUMP_CMD_EFFECTS_ON) {
        const PcmDumpPoint point = kCommandPairPoint[command / 2];
        const bool on = command % 2 == 1;
        // The flag changes before stopByPoint() runs, and switching on needs nothing but the flag.
        mDumpState[point] = on;
        if (!on) stopByPoint(point);
        return;
    }
    switch (command) {
        case PCM_DUMP_CMD_DELETE_FILES:
            deleteFiles(PCM_DUMP_BASE_DIR, ".pcm");
            deleteFiles(PCM_DUMP_BASE_DIR, ".log");
            break;
        case PCM_DUMP_CMD_ALL_OFF:
            for (int point = 0; point < PCM_DUMP_POINT_COUNT; ++point) {
                mDumpState[point] = false;
                stopByPoint(static_cast<PcmDumpPoint>(point));
            }
            break;
        case PCM_DUMP_CMD_ALL_ON:
            for (std::atomic<bool>& on : mDumpState) on = true;
            break;
        case PCM_DUMP_CMD_DELETE_LOGS:
            deleteFiles(PCM_DUMP_BASE_DIR, ".logs");
            break;
        case PCM_DUMP_CMD_DELETE_SUBDIRS:
            deleteRecAllFiles();
            break;
        default:
            break;
    }
}

// Looks at the point switches only; a running record dump does not count.
bool OrvPcmDump::getDumpState() {
    for (const std::atomic<bool>& on : mDumpState) {
        if (on) return true;
    }
    return false;
}

bool OrvPcmDump::getDumpStatePoint(PcmDumpPoint point) {
    return dump::pointIsOn(mDumpState, point);
}

// Overwrites the proxy switch from the property, whatever setDumpState() last stored there, and
// leaves the other points alone. Just a value that atoi() reads as 1 turns it on; an unset
// property, "2" or "true" turns it off.
void OrvPcmDump::checkTrackPcm(PcmDumpPoint point) {
    if (point != PCM_DUMP_POINT_PROXY) return;
    char value[PROPERTY_VALUE_MAX];
    property_get("persist.audio.pcmdump", value, "0");
    mDumpState[PCM_DUMP_POINT_PROXY] = atoi(value) == 1;
}

}  // namespace android
