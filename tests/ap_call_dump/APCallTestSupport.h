// Helpers of the AP-call dumper tests: directories, writes and the dumper's log lines.
#ifndef ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H
#define ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H

#include <time.h>

#include <set>
#include <string>
#include <vector>

#include <OrvCoreUtils.h>

#include "TestSupport.h"

namespace orv_test {

constexpr const char* kAPCallTag = "OrvAPCallPcmDump";

/** PCM_DUMP_BASE_DIR "/apcall_<number>". */
std::string apCallDir(int number);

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

/** "create fileName <path>  <address>", the AP-call dumper's message for a new file. */
std::string createMessage(const std::string& path, const void* dumper);
/** "could not open fileName <path>  <address>". */
std::string openFailedMessage(const std::string& path, const void* dumper);

/** "setAPDumpState() could not enable pcm dump, <apcall_number> (errno <error>)", the line of a
 * start whose directory could not be had. */
std::string startFailedMessage(int number, int error);

/** How many messages of @p tag equal @p message. */
int countMessages(const LogCapture& log, const std::string& tag, const std::string& message);

}  // namespace orv_test

#endif  // ORV_AP_CALL_DUMP_APCALLTESTSUPPORT_H
