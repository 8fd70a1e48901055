// The AP-call dumper's writer on names seen through a view: the body of OrvAPCallPcmDump::write(),
// which the write entry points call directly with the names they build on the stack.
#ifndef ORV_AP_CALL_DUMP_ORVAPCALLPCMDUMPWRITER_H
#define ORV_AP_CALL_DUMP_ORVAPCALLPCMDUMPWRITER_H

#include <OrvCoreUtils.h>

#include "dump_io/SafeName.h"

namespace android {
namespace ap_call_dump {

struct OrvAPCallPcmDumpWriter {
    /** OrvAPCallPcmDump::write() of @p name: the buffer goes to the stream's file in the AP-call
     * directory while its point is on here. Under ap_call_dump_mutex (or none, for a dumper used
     * on its own), which it lets go around the file work. */
    static void write_l(OrvAPCallPcmDump& dumper, const void* buffer, uint32_t bytes,
                        const PcmDumpConfig& config, dump::NameView name);
};

}  // namespace ap_call_dump
}  // namespace android

#endif  // ORV_AP_CALL_DUMP_ORVAPCALLPCMDUMPWRITER_H
