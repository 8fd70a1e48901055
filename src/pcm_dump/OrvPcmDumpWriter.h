// The main dumper's writers on names seen through a view: the bodies of OrvPcmDump::write() and
// OrvPcmDump::rec_write(), which the write entry points call directly with the names they build
// on the stack (no copy to the heap), and the set of names that write() could not create.
#ifndef ORV_PCM_DUMP_ORVPCMDUMPWRITER_H
#define ORV_PCM_DUMP_ORVPCMDUMPWRITER_H

#include <stdint.h>

#include <OrvCoreUtils.h>

#include "dump_io/SafeName.h"

namespace android {
namespace pcm_dump {

struct OrvPcmDumpWriter {
    /** The policy for new files of write(). */
    class FilePolicy;

    /** OrvPcmDump::write() of @p name: the buffer goes to the stream's file in the dump directory
     * while its point is on or the write is forced. Under the dumper's lock (or none, for a
     * dumper used on its own), which it lets go around the file work. */
    static void write_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                        const PcmDumpConfig& config, dump::NameView name);
    /** OrvPcmDump::rec_write() of @p name: the buffer goes to the record directory while a
     * record dump runs, within its cap. Under the dumper's lock, as write_l(). */
    static void recordWrite_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                              const PcmDumpConfig& config, dump::NameView name);

    /** Whether @p name's file could not be created since its point was last switched off. */
    static bool nameFailed_l(const OrvPcmDump& dumper, dump::NameView name);
    static void markNameFailed_l(OrvPcmDump& dumper, dump::NameView name, int32_t point);
    /** Forgets the failed names of @p point, or of every point. */
    static void forgetFailedNames_l(OrvPcmDump& dumper, int32_t point, bool everyPoint);
};

}  // namespace pcm_dump
}  // namespace android

#endif  // ORV_PCM_DUMP_ORVPCMDUMPWRITER_H
