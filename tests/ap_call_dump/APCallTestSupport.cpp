#include "APCallTestSupport.h"

#include <algorithm>

#include <utils/String8.h>

namespace orv_test {

std::string apCallDir(int number) {
    return dumpDir() + "/apcall_" + std::to_string(number);
}

PcmDumpConfig streamConfig(PcmDumpUse use, PcmDumpPoint point, int32_t flags, int32_t format) {
    return PcmDumpConfig{use, point, flags, format, 48000, 2, nullptr};
}

void writeTo(android::OrvAPCallPcmDump& dumper, const std::string& bytes,
             const PcmDumpConfig& config, const char* name) {
    dumper.write(bytes.data(), static_cast<uint32_t>(bytes.size()), config, android::String8(name));
}

std::set<std::string> markerNamesBetween(time_t first, time_t last) {
    std::set<std::string> names;
    for (time_t second = first; second <= last; ++second) {
        struct tm local = {};
        localtime_r(&second, &local);
        char text[64];
        strftime(text, sizeof(text), "timestamp_%Y-%m-%d-%H-%M-%S.log", &local);
        names.insert(text);
    }
    return names;
}

std::vector<std::string> markersIn(const std::string& dir) {
    std::vector<std::string> markers;
    for (const std::string& name : listDir(dir)) {
        if (name.rfind("timestamp_", 0) == 0) markers.push_back(name);
    }
    return markers;
}

std::string createMessage(const std::string& path, const void* dumper) {
    return "create fileName " + path + "  " + addressOf(dumper);
}

std::string openFailedMessage(const std::string& path, const void* dumper) {
    return "could not open fileName " + path + "  " + addressOf(dumper);
}

std::string startFailedMessage(int number, int error) {
    return "setAPDumpState() could not enable pcm dump, " + apCallDir(number) + " (errno " +
           std::to_string(error) + ")";
}

int countMessages(const LogCapture& log, const std::string& tag, const std::string& message) {
    const std::vector<std::string> messages = log.messages(tag);
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

}  // namespace orv_test
