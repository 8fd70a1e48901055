/*
 * Lists the marker names a span of seconds could produce, and picks out the names in a directory
 * that have that form.
 */
#include "DumpPaths.h"

#include <regex>

namespace orv_test {

std::set<std::string> markerNamesBetween(time_t first, time_t last) {
    std::set<std::string> names;
    // Both ends count, so 100 to 102 covers three seconds; a last before first gives an empty set.
    for (time_t second = first; second <= last; ++second) {
        struct tm local = {};
        localtime_r(&second, &local);
        char text[64];
        strftime(text, sizeof(text), "timestamp_%Y-%m-%d-%H-%M-%S.log", &local);
        // Where clocks go back, two seconds can share one local name, which the set keeps once.
        names.insert(text);
    }
    return names;
}

std::vector<std::string> markersIn(const std::string& dir) {
    static const std::regex kMarker(R"(timestamp_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.log)");
    std::vector<std::string> markers;
    for (const std::string& name : listDir(dir)) {
        if (std::regex_match(name, kMarker)) markers.push_back(name);
    }
    return markers;
}

}  // namespace orv_test
