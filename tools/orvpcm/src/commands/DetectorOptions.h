// The command-line options that set the event detector's thresholds.
#ifndef ORV_ORVPCM_DETECTOROPTIONS_H
#define ORV_ORVPCM_DETECTOROPTIONS_H

#include <CLI/CLI.hpp>

#include "detect/Event.h"

namespace orvpcm {

/** Adds one option per field of @p thresholds to @p command, the fields' values as defaults. */
inline void addDetectorOptions(CLI::App* command, DetectorThresholds& thresholds) {
    // Each option writes straight into the caller's struct, which must therefore outlive the
    // parse. capture_default_str() reads the field at this moment, so the defaults shown in the
    // help are the values the struct holds on entry.
    command->add_option("--outlier-ratio", thresholds.outlierRatio,
                        "A click or jump misses the waveform predicted from either side by this "
                        "many times the usual miss")
            ->check(CLI::Range(1.0, 1000.0))
            ->capture_default_str();
    // dBFS counts down from full scale at 0, so the range has no positive values: -20 is a tenth
    // of full scale, -60 a thousandth.
    command->add_option("--min-level", thresholds.minLevelDbfs,
                        "The smallest click or jump reported, dBFS")
            ->check(CLI::Range(-140.0, 0.0))
            ->capture_default_str();
    command->add_option("--dropout-ms", thresholds.dropoutMinMs,
                        "The shortest run of digital zeros that is a dropout, ms")
            ->check(CLI::Range(0.01, 60000.0))
            ->capture_default_str();
    command->add_option("--dropout-level", thresholds.dropoutLevelDbfs,
                        "A dropout cuts off audio at least this loud, dBFS")
            ->check(CLI::Range(-140.0, 0.0))
            ->capture_default_str();
    // Given in frames, unlike the dropout length, so the time it covers depends on the sample
    // rate: 480 frames are 10 ms at 48 kHz and 30 ms at 16 kHz.
    command->add_option("--repeat-min-frames", thresholds.repeatMinFrames,
                        "The shortest repeated block reported, frames")
            ->check(CLI::Range(4, 65536))
            ->capture_default_str();
    command->add_option("--repeat-level", thresholds.repeatLevelDbfs,
                        "A repeated block reaches at least this level, dBFS")
            ->check(CLI::Range(-140.0, 0.0))
            ->capture_default_str();
}

}  // namespace orvpcm

#endif  // ORV_ORVPCM_DETECTOROPTIONS_H
