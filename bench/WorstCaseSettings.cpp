// The worst-case benchmark's settings.

#include "WorstCaseSettings.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace orvbench {
namespace {

// Turns the ORV_BENCH_* environment variables into the benchmark's settings and holds the fixed
// table of configurations that can be run. The numeric variables are parsed and range-checked
// first, then the configuration list is checked name by name against the table, and the scheduler
// choice comes last. An unset or empty variable counts as not given. The first invalid value ends
// the reading with a message on stderr, and settings stored before it stay changed.
constexpr WorstCaseConfig kConfigs[] = {
        {"quiet", true, false, "commands 14, 13, 12 cycling over 64 streams, no I/O pressure"},
        {"pressure", true, true,
         "commands 14, 13, 12 cycling over 64 streams, I/O pressure from another process"},
        {"quiet-nocommands", false, false, "no other thread in the library, no I/O pressure"},
        {"pressure-nocommands", false, true,
         "no other thread in the library, I/O pressure from another process"},
};

/** The largest value of any setting: an hour, 3600 MiB, a cycle of 3.6 s. */
constexpr double kLargestSetting = 3600;

bool parseSetting(const char* variable, double* value) {
    const char* text = getenv(variable);
    if (text == nullptr || *text == '\0') return true;
    char* end = nullptr;
    const double parsed = strtod(text, &end);
    // Text left after the number, as in "20s", leaves end short of the terminator. The negated
    // comparison also rejects NaN, for which parsed < 0 would be false.
    if (*end != '\0' || !(parsed >= 0) || parsed > kLargestSetting) {
        fprintf(stderr, "orv_bench_worst_case: %s=%s is not a number from 0 to %.0f\n", variable,
                text, kLargestSetting);
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace

const WorstCaseConfig* findWorstCaseConfig(const std::string& name) {
    for (const WorstCaseConfig& config : kConfigs) {
        // The pointer refers to the static table, so it stays valid and the caller must not free
        // it.
        if (name == config.name) return &config;
    }
    return nullptr;
}

bool readWorstCaseSettings(WorstCaseSettings* settings) {
    // Starting from the current size in MiB lets an unset variable convert back to the default:
    // 1536 here, 1536 << 20 bytes below.
    double pressureMiB = static_cast<double>(settings->pressureBytes >> 20);
    double cycleMs = 0;
    if (!parseSetting("ORV_BENCH_SECONDS", &settings->seconds) ||
        !parseSetting("ORV_BENCH_PRESSURE_MIB", &pressureMiB) ||
        !parseSetting("ORV_BENCH_CYCLE_MS", &cycleMs)) {
        return false;
    }
    if (settings->seconds < 0.1) {
        fprintf(stderr, "orv_bench_worst_case: ORV_BENCH_SECONDS must be 0.1 or more\n");
        return false;
    }
    if (pressureMiB < 16) {
        fprintf(stderr, "orv_bench_worst_case: ORV_BENCH_PRESSURE_MIB must be 16 or more\n");
        return false;
    }
    // The cast drops any fraction before the shift, so 16.9 gives 16 MiB.
    settings->pressureBytes = static_cast<uint64_t>(pressureMiB) << 20;
    settings->cycleNs = static_cast<int64_t>(cycleMs * 1e6);
    const char* configs = getenv("ORV_BENCH_CONFIGS");
    if (configs != nullptr && *configs != '\0') {
        settings->configs.clear();
        std::string list = configs;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find_first_of(" ,", start);
            if (end == std::string::npos) end = list.size();
            const std::string name = list.substr(start, end - start);
            // Adjacent separators yield empty names, which are skipped: "quiet, pressure" gives
            // two entries.
            if (!name.empty()) {
                if (findWorstCaseConfig(name) == nullptr) {
                    fprintf(stderr,
                            "orv_bench_worst_case: no configuration '%s' (quiet, pressure, "
                            "quiet-nocommands, pressure-nocommands)\n",
                            name.c_str());
                    return false;
                }
                settings->configs.push_back(name);
            }
            start = end + 1;
        }
    }
    const char* sched = getenv("ORV_BENCH_SCHED");
    if (sched != nullptr && *sched != '\0') {
        if (strcmp(sched, "fifo") != 0 && strcmp(sched, "other") != 0) {
            fprintf(stderr, "orv_bench_worst_case: ORV_BENCH_SCHED is fifo or other\n");
            return false;
        }
        settings->fifo = strcmp(sched, "fifo") == 0;
    }
    return true;
}

}  // namespace orvbench
