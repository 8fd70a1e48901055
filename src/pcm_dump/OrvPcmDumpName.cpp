// Base names of dump files, built from a stream's descriptor.

#include <OrvCoreUtils.h>

#include "DumpFileIo.h"

namespace android {

const char* const OrvPcmDump::kUseDescTable[4] = {"debug", "playback", "apcall", "record"};
const char* const OrvPcmDump::kPointDescTable[PCM_DUMP_POINT_COUNT] = {
        "proxy", "track", "resampler", "effects", "thread", "hal"};

namespace {

constexpr int32_t kUseCount = 4;

// "_<value><unit>" without printf: names are built on audio threads for every buffer.
void appendNumberPart(String8& name, int32_t value, const char* unit, size_t unitLength) {
    char text[24];
    char* end = text + sizeof(text);
    char* digits = end;
    uint32_t rest = static_cast<uint32_t>(value);
    do {
        *--digits = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    *--digits = '_';
    name.append(digits, static_cast<size_t>(end - digits));
    name.append(unit, unitLength);
}

void appendFormatPart(String8& name, int32_t format) {
    switch (format) {
        case PCM_DUMP_FORMAT_PCM_16_BIT: name.append("_16bit", 6); return;
        case PCM_DUMP_FORMAT_PCM_8_BIT: name.append("_8bit", 5); return;
        case PCM_DUMP_FORMAT_PCM_32_BIT: name.append("_32bit", 6); return;
        case PCM_DUMP_FORMAT_PCM_8_24_BIT:
        case PCM_DUMP_FORMAT_PCM_24_BIT_PACKED: name.append("_24bit", 6); return;
        case PCM_DUMP_FORMAT_PCM_FLOAT: name.append("_float", 6); return;
        case PCM_DUMP_FORMAT_DSD: name.append("_dsd", 4); return;
        default: name.append("_format", 7); appendNumberPart(name, format, "", 0); return;
    }
}

}  // namespace

String8 OrvPcmDump::getPcmFileName(const PcmDumpConfig& config) {
    String8 name;
    if (config.point >= 0) {
        // Out-of-range values would index past the tables: such a stream gets no name and so
        // is never written.
        if (config.use < 0 || config.use >= kUseCount || config.point >= PCM_DUMP_POINT_COUNT) {
            return name;
        }
        name.append(kUseDescTable[config.use]);
        name.append("_", 1);
        name.append(kPointDescTable[config.point]);
    }
    if (config.label != nullptr) {
        name.append("_", 1);
        dump::appendWithoutSlashes(name, config.label);
    }
    if (config.sampleRate > 0) appendNumberPart(name, config.sampleRate, "hz", 2);
    if (config.format > 0) appendFormatPart(name, config.format);
    if (config.channelCount > 0) appendNumberPart(name, config.channelCount, "ch", 2);
    return name;
}

}  // namespace android
