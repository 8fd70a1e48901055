// Host system properties: a process-local store behind one lock.

#include <cutils/properties.h>

#include <string.h>

#include <map>
#include <mutex>
#include <string>

namespace {

// Keeps properties in a map that lives as long as the process, with this lock held across every
// lookup and store. Readers get a copy in their own buffer, never a pointer into the map.
std::mutex gPropertiesLock;

std::map<std::string, std::string>& properties() {
    // Left allocated so that code running during process exit can still read properties.
    static auto* store = new std::map<std::string, std::string>();  // never destroyed
    return *store;
}

int copyValue(char* value, const char* text) {
    // At most 91 characters are copied, so a 100-character value returns 91.
    size_t length = strnlen(text, PROPERTY_VALUE_MAX - 1);
    memcpy(value, text, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int property_get(const char* key, char* value,
                                                        const char* default_value) {
    std::lock_guard<std::mutex> hold(gPropertiesLock);
    if (key != nullptr) {
        auto found = properties().find(key);
        if (found != properties().end()) return copyValue(value, found->second.c_str());
    }
    return copyValue(value, default_value != nullptr ? default_value : "");
}

__attribute__((visibility("default"))) int property_set(const char* key, const char* value) {
    if (key == nullptr) return -1;
    std::lock_guard<std::mutex> hold(gPropertiesLock);
    // A null value is stored as empty text and counts as set, so property_get() then returns it
    // instead of the default.
    properties()[key] = value != nullptr ? value : "";
    return 0;
}

}  // extern "C"
