// The library's own way into the dumpers, beside their public operations: the write entry
// points' lock-free look at whether anything could be written, their writes of names built on
// the stack, and the exit handling. Not exported.
#ifndef ORV_DUMP_IO_DUMPERACCESS_H
#define ORV_DUMP_IO_DUMPERACCESS_H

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

    // ---- Under the dumper's lock ----

    /** OrvPcmDump::write() of a name seen through a view (no copy). */
    static void write_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                        const PcmDumpConfig& config, NameView name);
    /** OrvPcmDump::rec_write() of a name seen through a view. */
    static void recWrite_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                           const PcmDumpConfig& config, NameView name);
    /** OrvAPCallPcmDump::write() of a name seen through a view. */
    static void write_l(OrvAPCallPcmDump& dumper, const void* buffer, uint32_t bytes,
                        const PcmDumpConfig& config, NameView name);

    /** Closes every open stream of @p dumper. */
    template <typename Dumper>
    static void closeStreams_l(Dumper& dumper) {
        closeAll(dumper.mEntries);
    }
};

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPERACCESS_H
