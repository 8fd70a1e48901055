// Helpers of the AP-call dumper tests: stream descriptors, writes and marker files.
#ifndef ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H
#define ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H

#include <time.h>

#include <set>
#include <string>
#include <vector>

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

/** "timestamp_<YYYY-MM-DD-hh-mm-ss>.log" for every local second from @p first to @p last. */
std::set<std::string> markerNamesBetween(time_t first, time_t last);

/** The names in @p dir that start with "timestamp_". */
std::vector<std::string> markersIn(const std::string& dir);

}  // namespace orv_test

#endif  // ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H
