/*
 * What the worst-case benchmark runs, read from its environment: the configurations (with or
 * without the command thread, with or without I/O pressure), their length and the pressure
 * writer's file size.
 */
#ifndef ORV_BENCH_WORSTCASESETTINGS_H
#define ORV_BENCH_WORSTCASESETTINGS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace orvbench {

/** One configuration: whether the command thread runs, and whether the pressure writer does. */
struct WorstCaseConfig {
    const char* name;
    bool commands;
    bool pressure;
    const char* description;
};

struct WorstCaseSettings {
    /** Measured seconds per configuration (ORV_BENCH_SECONDS). */
    double seconds = 20;
    /** Configuration names, in the order they run (ORV_BENCH_CONFIGS). */
    std::vector<std::string> configs{"quiet", "pressure"};
    /** The pressure writer's file size (ORV_BENCH_PRESSURE_MIB). */
    uint64_t pressureBytes = 1536ull << 20;
    /** The shortest command cycle; 0: back to back (ORV_BENCH_CYCLE_MS). */
    int64_t cycleNs = 0;
    /** The audio threads at SCHED_FIFO when allowed (ORV_BENCH_SCHED fifo, the default). */
    bool fifo = true;
};

/** The configuration named @p name, or null. */
const WorstCaseConfig* findWorstCaseConfig(const std::string& name);

/** Reads the ORV_BENCH_* variables over the defaults in @p settings; prints why and returns
 * false when one is not valid. */
bool readWorstCaseSettings(WorstCaseSettings* settings);

}  // namespace orvbench

#endif  // ORV_BENCH_WORSTCASESETTINGS_H
