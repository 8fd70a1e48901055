// Helpers of the AP-call dumper tests: stream descriptors and writes.
#ifndef ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H
#define ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H

#include <string>

#include <OrvCoreUtils.h>

#include "DumpPaths.h"
#include "DumperLines.h"
#include "TestSupport.h"

namespace orv_test {

/** A descriptor of a 16-bit stream unless @p format says otherwise. */
PcmDumpConfig streamConfig(PcmDumpUse use, PcmDumpPoint point, int32_t flags = 0,
                           int32_t format = PCM_DUMP_FORMAT_PCM_16_BIT);

/** Writes @p bytes under the base name @p name. */
void writeTo(android::OrvAPCallPcmDump& dumper, const std::string& bytes,
             const PcmDumpConfig& config, const char* name);

}  // namespace orv_test

#endif  // ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H
