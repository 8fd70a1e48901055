// The exported entry points that reach the process-wide dumpers, and the process-wide switches.

#define LOG_TAG "OrvAudioCoreUtilsInterface"

#include <OrvCoreUtils.h>

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include <cutils/properties.h>
#include <log/log.h>
#include <utils/CallStack.h>
#include <utils/String8.h>

#include "OrvCoreUtils_DumperAccess.h"
#include "OrvCoreUtils_Lifecycle.h"
#include "ap_call_dump/OrvAPCallPcmDumpWriter.h"
#include "dump_io/DumperGuard.h"
#include "dump_io/ReplacedFiles.h"
#include "dump_io/SafeName.h"
#include "dump_io/StreamLife.h"
#include "dump_io/TreeLock.h"
#include "pcm_dump/OrvPcmDumpWriter.h"
#include "pcm_dump/PcmFileName.h"

using android::DumperAccess;
using android::OrvPcmDump;
using android::String8;
using android::ap_call_dump::OrvAPCallPcmDumpWriter;
using android::dump::GuardHold;
using android::dump::NameView;
using android::pcm_dump::OrvPcmDumpWriter;

namespace {

// The last dump-state command to take dump_mutex, and the main dumper's any-on state it left;
// the AP-call dumper's copy follows that command, whichever reaches ap_call_dump_mutex first.
uint64_t gMainStateSequence = 0;   // guarded by dump_mutex
uint64_t gAPCallSeenSequence = 0;  // guarded by ap_call_dump_mutex
bool gAPCallSeenMainOn = false;    // guarded by ap_call_dump_mutex

// Read without a lock by audio threads, so a one-byte atomic.
std::atomic<bool> gGoogleResamplerEnabled{false};
static_assert(sizeof(gGoogleResamplerEnabled) == 1, "the resampler choice is one byte");

// The hold of a command or a stop: the dump files it closes are closed once the lock is released,
// so that the audio threads' writes do not wait for each close(2).
class CommandHold {
  public:
    explicit CommandHold(pthread_mutex_t& mutex) : mLock(&mutex) {}

  private:
    android::dump::DeferredCloseScope mDeferredCloses;  // made first, so ended last
    GuardHold mLock;
};

// The targets of a record buffer besides the main dumper's own stream.
enum class RecordTarget { kNone, kAPCall, kRecordDump };

PcmDumpConfig makeConfig(PcmDumpUse use, PcmDumpPoint point, int32_t flags, int32_t format,
                         int32_t sampleRate, int32_t channelCount, const char* label) {
    PcmDumpConfig config;
    config.use = use;
    config.point = point;
    config.flags = flags;
    config.format = format;
    config.sampleRate = sampleRate;
    config.channelCount = channelCount;
    config.label = label;
    return config;
}

// The label of the variadic forms: the formatted text, or the empty text (never null).
__attribute__((format(printf, 1, 0))) String8 formatLabel(const char* fmt, va_list args) {
    return fmt != nullptr ? String8::formatV(fmt, args) : String8();
}

// Whether a buffer of @p config could be written anywhere: its point is on in the main dumper,
// the write is forced, or an AP-call dump is active. Asked before any name is built or lock
// taken, so that a write while nothing is dumped costs a few atomic loads. The commands change
// what it reads under their locks before they return, so every write that starts after a
// command sees it; a buffer let through is then judged again under the locks, as ever.
bool couldWrite(const PcmDumpConfig& config) {
    if (orv::isClosedForExit()) return false;
    return (config.flags & PCM_DUMP_FLAG_FORCE) != 0 ||
           DumperAccess::pointIsOnIn(gPcmDump, config.point) ||
           DumperAccess::isActive(gAPCallPcmDump);
}

// The same for a record buffer, which the record dump takes too.
bool couldRecord(PcmDumpPoint point) {
    if (orv::isClosedForExit()) return false;
    return DumperAccess::pointIsOnIn(gPcmDump, point) || DumperAccess::isActive(gAPCallPcmDump) ||
           DumperAccess::recordDumpRuns(gPcmDump);
}

// Every entry point that takes a lock of the library runs with the thread's cancellation
// disabled: a pthread_cancel() acts at the caller's next cancellation point, never inside the
// library with a lock or the tree held (unwinding does not reach every frame on every target).
using android::dump::NoCancellation;

void writeNamed(const void* buffer, uint32_t bytes, const PcmDumpConfig& config, NameView name) {
    const NoCancellation noCancellation;
    {
        const GuardHold hold(&dump_mutex);
        if (orv::isClosedForExit()) return;
        OrvPcmDumpWriter::write_l(gPcmDump, buffer, bytes, config, name);
    }
    // No AP-call dump, no second lock: a start racing this write may come before or after it.
    if (!DumperAccess::isActive(gAPCallPcmDump)) return;
    const GuardHold hold(&ap_call_dump_mutex);
    if (gAPCallPcmDump.getAPDumpState() && !orv::isClosedForExit()) {
        OrvAPCallPcmDumpWriter::write_l(gAPCallPcmDump, buffer, bytes, config, name);
    }
}

// The stream's name is built on the stack (a name too long for it, on the heap), so that a
// write allocates nothing on any platform.
void internal_pcm_write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config) {
    if (buffer == nullptr || !couldWrite(config)) return;
    android::PcmFileNameText name;
    if (android::buildPcmFileName(config, name)) {
        writeNamed(buffer, bytes, config, NameView(name.text, name.length));
        return;
    }
    const String8 longName = OrvPcmDump::getPcmFileName(config);
    writeNamed(buffer, bytes, config, NameView(longName));
}

void internal_pcm_stop(const PcmDumpConfig& config) {
    const NoCancellation noCancellation;
    android::dump::unlinkReplacedFiles();
    if ((config.flags & PCM_DUMP_FLAG_STOP_BY_USE_POINT) != 0) {
        {
            CommandHold hold(dump_mutex);
            gPcmDump.stop(config.use, config.point);
        }
        CommandHold hold(ap_call_dump_mutex);
        gAPCallPcmDump.stop(config.use, config.point);
        return;
    }
    const String8 name = OrvPcmDump::getPcmFileName(config);
    {
        CommandHold hold(dump_mutex);
        gPcmDump.stop(config.point, name);
    }
    CommandHold hold(ap_call_dump_mutex);
    gAPCallPcmDump.stop(config.point, name);
}

}  // namespace

extern "C" {

void orv_pcm_write(const void* buffer, uint32_t bytes, PcmDumpUse use, PcmDumpPoint point,
                   int32_t flags, int32_t format, int32_t sampleRate, int32_t channelCount,
                   const char* fmt, ...) {
    PcmDumpConfig config = makeConfig(use, point, flags, format, sampleRate, channelCount, "");
    if (buffer == nullptr || !couldWrite(config)) return;
    // The label on the stack while it fits there.
    char label[256] = "";
    va_list args;
    va_start(args, fmt);
    const int length = fmt != nullptr ? vsnprintf(label, sizeof(label), fmt, args) : 0;
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof(label)) {
        config.label = label;
        internal_pcm_write(buffer, bytes, config);
        return;
    }
    va_start(args, fmt);
    const String8 longLabel = formatLabel(fmt, args);
    va_end(args);
    config.label = longLabel.string();
    internal_pcm_write(buffer, bytes, config);
}

void orv_pcm_writec(const void* buffer, uint32_t bytes, PcmDumpUse use, PcmDumpPoint point,
                    int32_t flags, int32_t format, int32_t sampleRate, int32_t channelCount,
                    const char* label) {
    internal_pcm_write(buffer, bytes,
                       makeConfig(use, point, flags, format, sampleRate, channelCount, label));
}

void orv_pcm_dump(const char* label, const void* buffer, uint32_t bytes, PcmDumpPoint point) {
    internal_pcm_write(buffer, bytes, makeConfig(PCM_DUMP_USE_DEBUG, point, 0, 0, 0, 0, label));
}

void orv_rec_pcm_dump(const char* name, const void* buffer, uint32_t bytes, PcmDumpPoint point) {
    if (name == nullptr || buffer == nullptr || !couldRecord(point)) return;
    const NoCancellation noCancellation;
    const PcmDumpConfig config = makeConfig(PCM_DUMP_USE_RECORD, point, 0, 0, 0, 0, nullptr);
    const NameView fileName(name, strlen(name));
    RecordTarget target = RecordTarget::kNone;
    {
        const GuardHold mainHold(&dump_mutex);
        if (orv::isClosedForExit()) return;
        OrvPcmDumpWriter::write_l(gPcmDump, buffer, bytes, config, fileName);
        // Which other dump takes the buffer is decided under both locks; each write then runs
        // under its own dumper's lock alone, and looks again there.
        const GuardHold apCallHold(&ap_call_dump_mutex);
        if (gAPCallPcmDump.getAPDumpState()) {
            target = RecordTarget::kAPCall;
        } else if (!gPcmDump.getDumpStatePoint(point)) {
            target = RecordTarget::kRecordDump;
        }
    }
    if (target == RecordTarget::kAPCall) {
        const GuardHold apCallHold(&ap_call_dump_mutex);
        if (gAPCallPcmDump.getAPDumpState() && !orv::isClosedForExit()) {
            OrvAPCallPcmDumpWriter::write_l(gAPCallPcmDump, buffer, bytes, config, fileName);
        }
    } else if (target == RecordTarget::kRecordDump) {
        const GuardHold mainHold(&dump_mutex);
        if (!gPcmDump.getDumpStatePoint(point) && !DumperAccess::isActive(gAPCallPcmDump) &&
            !orv::isClosedForExit()) {
            OrvPcmDumpWriter::recordWrite_l(gPcmDump, buffer, bytes, config, fileName);
        }
    }
}

void orv_pcm_stop(PcmDumpUse use, PcmDumpPoint point, int32_t flags, int32_t format,
                  int32_t sampleRate, int32_t channelCount, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const String8 label = formatLabel(fmt, args);
    va_end(args);
    internal_pcm_stop(
            makeConfig(use, point, flags, format, sampleRate, channelCount, label.string()));
}

void orv_pcm_stopc(PcmDumpUse use, PcmDumpPoint point, int32_t flags, int32_t format,
                   int32_t sampleRate, int32_t channelCount, const char* label) {
    internal_pcm_stop(makeConfig(use, point, flags, format, sampleRate, channelCount, label));
}

void orv_pcm_dump_stop(const char* label, PcmDumpPoint point) {
    internal_pcm_stop(makeConfig(PCM_DUMP_USE_DEBUG, point, 0, 0, 0, 0, label));
}

void orv_pcm_set_dumpstate(int32_t command) {
    const NoCancellation noCancellation;
    // Old files that new streams replaced are unlinked here, on the command's thread.
    android::dump::unlinkReplacedFiles();
    bool mainOn;
    uint64_t sequence;
    {
        CommandHold hold(dump_mutex);
        if (orv::isClosedForExit()) return;
        gPcmDump.setDumpState(command);
        mainOn = gPcmDump.getDumpState();
        sequence = ++gMainStateSequence;
    }
    CommandHold hold(ap_call_dump_mutex);
    // A later command may have got here first: the copy keeps the main dumper's state that the
    // later one left, while this command's own effect (17, 24) still applies.
    if (sequence > gAPCallSeenSequence) {
        gAPCallSeenSequence = sequence;
        gAPCallSeenMainOn = mainOn;
    } else {
        mainOn = gAPCallSeenMainOn;
    }
    gAPCallPcmDump.setOrgDumpState(mainOn, command);
}

int32_t orv_pcm_get_dumpstate(const char* pointName) {
    if (pointName == nullptr) return 0;
    const GuardHold hold(&dump_mutex);
    for (int point = 0; point < PCM_DUMP_POINT_COUNT; ++point) {
        if (strcmp(pointName, OrvPcmDump::kPointDescTable[point]) == 0) {
            return gPcmDump.getDumpStatePoint(static_cast<PcmDumpPoint>(point)) ? 1 : 0;
        }
    }
    return 0;
}

void orv_rec_pcm_set_dumpstate(int32_t recDumpNumber, PcmDumpPoint point) {
    const NoCancellation noCancellation;
    android::dump::unlinkReplacedFiles();
    // The tree lock first, by the lock order: no AP-call dump can start while this one does.
    android::dump::DeferredCloseScope closes;
    const android::dump::TreeHold tree(nullptr);
    const GuardHold mainHold(&dump_mutex);
    if (orv::isClosedForExit()) return;
    bool mayStart;
    {
        const GuardHold apCallHold(&ap_call_dump_mutex);
        mayStart = !gPcmDump.getDumpStatePoint(point) && !gAPCallPcmDump.getAPDumpState();
    }
    if (mayStart) gPcmDump.setRecDumpState(recDumpNumber);
}

void orv_ap_call_pcm_set_dumpstate(int32_t apCallDumpNumber, PcmDumpPoint point) {
    const NoCancellation noCancellation;
    android::dump::unlinkReplacedFiles();
    CommandHold hold(ap_call_dump_mutex);
    if (orv::isClosedForExit()) return;
    gAPCallPcmDump.setAPDumpState(apCallDumpNumber, point);
}

void orv_set_google_resampler_enabled(bool enabled) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "use %s resampler", enabled ? "google" : "orv");
    const GuardHold hold(&resampler_mutex);
    gGoogleResamplerEnabled.store(enabled);
}

bool orv_is_google_resampler_enabled(void) {
    return gGoogleResamplerEnabled.load();
}

void orv_call_stack(const char* tag) {
    if (tag == nullptr) return;
    android::CallStack stack(tag, 1);
}

}  // extern "C"

void orv_alogv_dumpstate_enabled(int value) {
    if (value == 3) {
        property_set("persist.audio.dumpstate", "1");
    } else if (value == 2) {
        property_set("persist.audio.dumpstate", "0");
    }
}
