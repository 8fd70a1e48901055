// The entry points' and the process life's way into the two process-wide dumpers, beside their
// public operations: the lock-free looks that let a write return before any name is built or
// lock taken, and the guard each dumper lets go around its file work. The writes themselves are
// each dumper's own (pcm_dump/OrvPcmDumpWriter.h, ap_call_dump/OrvAPCallPcmDumpWriter.h).
#ifndef ORV_ORVCOREUTILS_DUMPERACCESS_H
#define ORV_ORVCOREUTILS_DUMPERACCESS_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>

#include <OrvCoreUtils.h>

namespace android {

struct DumperAccess {
    // ---- Lock-free, for the write entry points: each is one atomic load ----

    /** True when @p point is switched on in @p dumper. */
    static bool pointIsOnIn(const OrvPcmDump& dumper, int32_t point) {
        return point >= 0 && point < PCM_DUMP_POINT_COUNT &&
               dumper.mDumpState[point].load(std::memory_order_acquire);
    }
    /** True while a record dump runs in @p dumper. */
    static bool recordDumpRuns(const OrvPcmDump& dumper) {
        return dumper.mRecDumpEnabled.load(std::memory_order_acquire);
    }
    /** True while an AP-call dump is active. */
    static bool isActive(const OrvAPCallPcmDump& dumper) {
        return dumper.mAPDumpState.load(std::memory_order_acquire);
    }

    // ---- Process life ----

    /** Makes @p guard the lock that @p dumper lets go around its file work; before any use. */
    template <typename Dumper>
    static void setGuard(Dumper& dumper, pthread_mutex_t* guard) {
        dumper.mGuard = guard;
    }
};

}  // namespace android

#endif  // ORV_ORVCOREUTILS_DUMPERACCESS_H
