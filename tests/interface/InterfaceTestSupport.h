// Helpers of the entry-point tests: the process-wide dumpers' states and the files they create.
#ifndef ORV_INTERFACE_INTERFACETESTSUPPORT_H
#define ORV_INTERFACE_INTERFACETESTSUPPORT_H

#include <string>

#include <OrvCoreUtils.h>

#include "DumpPaths.h"
#include "DumperLines.h"
#include "TestSupport.h"

namespace orv_test {

/** gAPCallPcmDump.getAPDumpState(), read under ap_call_dump_mutex. */
bool apCallActive();
/** gPcmDump.setDumpState(@p command) under dump_mutex, without telling the AP-call dumper. */
void switchMainOnly(int command);

/** How often gPcmDump logged the creation of @p path. */
int mainCreates(const LogCapture& log, const std::string& path);
/** How often gAPCallPcmDump logged the creation of @p path. */
int apCallCreates(const LogCapture& log, const std::string& path);

}  // namespace orv_test

#endif  // ORV_INTERFACE_INTERFACETESTSUPPORT_H
