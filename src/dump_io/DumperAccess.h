// The library's own way into the dumpers, beside their public operations: the write entry
// points' lock-free look at whether anything could be written, their writes of names built on
// the stack, and the process-life handling. Not exported.
#ifndef ORV_DUMP_IO_DUMPERACCESS_H
#define ORV_DUMP_IO_DUMPERACCESS_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>

#include <OrvCoreUtils.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/SafeName.h"

namespace android {
namespace dump {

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

    // ---- Under the dumper's lock (or none, for a dumper used on its own) ----

    /** OrvPcmDump::write() of a name seen through a view (no copy). */
    static void write_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                        const PcmDumpConfig& config, NameView name);
    /** OrvPcmDump::rec_write() of a name seen through a view. */
    static void recWrite_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                           const PcmDumpConfig& config, NameView name);
    /** OrvAPCallPcmDump::write() of a name seen through a view. */
    static void write_l(OrvAPCallPcmDump& dumper, const void* buffer, uint32_t bytes,
                        const PcmDumpConfig& config, NameView name);

    /** Whether @p name's file could not be created since its point was last switched off. */
    static bool nameFailed_l(const OrvPcmDump& dumper, NameView name);
    static void markNameFailed_l(OrvPcmDump& dumper, NameView name, int32_t point);
    /** Forgets the failed names of @p point, or of every point. */
    static void forgetFailedNames_l(OrvPcmDump& dumper, int32_t point, bool everyPoint);

    /** The main dumper's policy for new files of write(). */
    class MainFilePolicy;

    // ---- Process life ----

    /** Makes @p guard the lock that @p dumper lets go around its file work; before any use. */
    template <typename Dumper>
    static void setGuard(Dumper& dumper, pthread_mutex_t* guard) {
        dumper.mGuard = guard;
    }

    /** Takes every open stream out of @p dumper's table for closing, under its lock. */
    template <typename Dumper>
    static void closeStreams_l(Dumper& dumper) {
        closeAll(dumper.mEntries);
    }
};

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPERACCESS_H
