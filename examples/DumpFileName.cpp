// Reading dump file names back into their parts.

#include "DumpFileName.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace orv_demo {

namespace {

struct FormatSuffix {
    const char* text;
    int bytesPerSample;
};

// "_24bit" files hold 3 bytes per sample whatever the container was: 4-byte samples are
// packed on writing. DSD has no byte-sized sample.
constexpr FormatSuffix kFormatSuffixes[] = {
        {"16bit", 2}, {"8bit", 1}, {"32bit", 4}, {"24bit", 3}, {"float", 4}, {"dsd", 0},
};

constexpr const char* kUses[] = {"debug", "playback", "apcall", "record"};
constexpr const char* kPoints[] = {"proxy", "track", "resampler", "effects", "thread", "hal"};

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Removes a trailing "_<digits><unit>" from @p rest and returns the number; -1 when there is none.
int64_t takeNumberPart(std::string& rest, const std::string& unit) {
    if (!endsWith(rest, unit)) return -1;
    const size_t digitsEnd = rest.size() - unit.size();
    size_t digitsBegin = digitsEnd;
    while (digitsBegin > 0 && isdigit(static_cast<unsigned char>(rest[digitsBegin - 1]))) {
        --digitsBegin;
    }
    const size_t digitCount = digitsEnd - digitsBegin;
    if (digitCount == 0 || digitCount > 12 || digitsBegin == 0 || rest[digitsBegin - 1] != '_') {
        return -1;
    }
    const int64_t value = std::stoll(rest.substr(digitsBegin, digitCount));
    rest.erase(digitsBegin - 1);
    return value;
}

// Removes a trailing format suffix from @p rest into @p name.
void takeFormatPart(std::string& rest, DumpFileName& name) {
    for (const FormatSuffix& suffix : kFormatSuffixes) {
        if (endsWith(rest, std::string("_") + suffix.text)) {
            name.format = suffix.text;
            name.bytesPerSample = suffix.bytesPerSample;
            rest.erase(rest.size() - 1 - name.format.size());
            return;
        }
    }
    std::string unknown = rest;
    const int64_t code = takeNumberPart(unknown, "");
    if (code >= 0 && endsWith(unknown, "_format")) {
        name.format = "format_" + std::to_string(code);
        rest = unknown.substr(0, unknown.size() - 7);
    }
}

// Removes a leading "<use>_<point>" from @p rest into @p name, when it is followed by the end or
// by the "_" of a label.
void takeUseAndPoint(std::string& rest, DumpFileName& name) {
    for (const char* use : kUses) {
        for (const char* point : kPoints) {
            const std::string pair = std::string(use) + "_" + point;
            if (rest.compare(0, pair.size(), pair) != 0) continue;
            if (rest.size() > pair.size() && rest[pair.size()] != '_') continue;
            name.use = use;
            name.point = point;
            rest.erase(0, pair.size());
            return;
        }
    }
}

}  // namespace

DumpFileName parseDumpFileName(const std::string& baseName) {
    DumpFileName name;
    std::string rest = baseName;
    name.channelCount = std::max<int64_t>(takeNumberPart(rest, "ch"), 0);
    takeFormatPart(rest, name);
    name.sampleRateHz = std::max<int64_t>(takeNumberPart(rest, "hz"), 0);
    takeUseAndPoint(rest, name);
    if (!name.use.empty() || (!rest.empty() && rest[0] == '_')) {
        // Built names put "_" before a label; an empty label leaves the "_" alone.
        name.hasLabel = !rest.empty();
        if (name.hasLabel) name.label = rest.substr(1);
    } else {
        // A caller's own name (record streams): whatever is left is the label.
        name.hasLabel = !rest.empty();
        name.label = rest;
    }
    return name;
}

double durationSeconds(const DumpFileName& name, uint64_t bytes) {
    if (name.sampleRateHz <= 0 || name.channelCount <= 0 || name.bytesPerSample <= 0) return -1;
    const double bytesPerSecond = static_cast<double>(name.sampleRateHz) *
                                  static_cast<double>(name.channelCount) * name.bytesPerSample;
    return static_cast<double>(bytes) / bytesPerSecond;
}

}  // namespace orv_demo
