#include "InterfaceTestSupport.h"

#include <pthread.h>

#include <algorithm>

namespace orv_test {

std::string mainFile(const std::string& name) {
    return dumpDir() + "/" + name + ".pcm";
}

std::string apCallFile(int number, const std::string& name) {
    return dumpDir() + "/apcall_" + std::to_string(number) + "/" + name + ".pcm";
}

std::string recFile(int number, const std::string& name) {
    return dumpDir() + "/rec_" + std::to_string(number) + "/" + name + ".pcm";
}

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

int countMessages(const LogCapture& log, const std::string& tag, const std::string& message) {
    const std::vector<std::string> messages = log.messages(tag);
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

int mainCreates(const LogCapture& log, const std::string& path) {
    return countMessages(log, kMainTag,
                         "create fileName " + path + " [" + addressOf(&gPcmDump) + "]");
}

int apCallCreates(const LogCapture& log, const std::string& path) {
    return countMessages(log, kAPCallTag,
                         "create fileName " + path + "  " + addressOf(&gAPCallPcmDump));
}

}  // namespace orv_test
