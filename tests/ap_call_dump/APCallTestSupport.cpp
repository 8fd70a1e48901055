/*
 * Builds stream descriptors with fixed values after the format, and hands a string's bytes to the
 * dumper with their length as a 32-bit count.
 */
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

}  // namespace orv_test
