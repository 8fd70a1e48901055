/*
 * Reaches the two process-wide dumpers directly, each under its own mutex and never holding both
 * locks at once, and counts file openings by searching a captured log for the creation line
 * DumperLines builds.
 */
#include "InterfaceTestSupport.h"

#include <pthread.h>

namespace orv_test {

bool apCallActive() {
    pthread_mutex_lock(&ap_call_dump_mutex);
    const bool active = gAPCallPcmDump.getAPDumpState();
    pthread_mutex_unlock(&ap_call_dump_mutex);
    return active;
}

void switchMainOnly(int command) {
    pthread_mutex_lock(&dump_mutex);
    gPcmDump.setDumpState(command);
    pthread_mutex_unlock(&dump_mutex);
}

int mainCreates(const LogCapture& log, const std::string& path) {
    return log.count(kMainTag, DumperLines::main().create(path));
}

int apCallCreates(const LogCapture& log, const std::string& path) {
    return log.count(kAPCallTag, DumperLines::apCall().create(path));
}

}  // namespace orv_test
