// Helpers of the entry-point tests: the process-wide dumpers' files, states and log lines.
#ifndef ORV_INTERFACE_INTERFACETESTSUPPORT_H
#define ORV_INTERFACE_INTERFACETESTSUPPORT_H

#include <string>

#include <OrvCoreUtils.h>

#include "TestSupport.h"

namespace orv_test {

constexpr const char* kMainTag = "OrvPcmDump";
constexpr const char* kAPCallTag = "OrvAPCallPcmDump";

/** PCM_DUMP_BASE_DIR "/<name>.pcm". */
std::string mainFile(const std::string& name);
/** PCM_DUMP_BASE_DIR "/apcall_<number>/<name>.pcm". */
std::string apCallFile(int number, const std::string& name);
/** PCM_DUMP_BASE_DIR "/rec_<number>/<name>.pcm". */
std::string recFile(int number, const std::string& name);

/** gAPCallPcmDump.getAPDumpState(), read under ap_call_dump_mutex. */
bool apCallActive();
/** gPcmDump.setDumpState(@p command) under dump_mutex, without telling the AP-call dumper. */
void switchMainOnly(int command);

/** How often gPcmDump logged the creation of @p path. */
int mainCreates(const LogCapture& log, const std::string& path);
/** How often gAPCallPcmDump logged the creation of @p path. */
int apCallCreates(const LogCapture& log, const std::string& path);
/** How often @p tag logged exactly @p message. */
int countMessages(const LogCapture& log, const std::string& tag, const std::string& message);

}  // namespace orv_test

#endif  // ORV_INTERFACE_INTERFACETESTSUPPORT_H
