#include "APCallTestSupport.h"

#include <utils/String8.h>

namespace orv_test {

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

}  // namespace orv_test
