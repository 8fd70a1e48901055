// The --start and --duration options of the subcommands that read a stretch of a dump.
#ifndef ORV_ORVPCM_TIMERANGEOPTIONS_H
#define ORV_ORVPCM_TIMERANGEOPTIONS_H

#include <optional>

#include <CLI/CLI.hpp>

#include "DumpFile.h"
#include "FrameReader.h"

namespace orvpcm {

/** --start SECONDS and --duration SECONDS, turned into frames of one file. */
struct TimeRangeOptions {
    double startSeconds = 0;
    std::optional<double> durationSeconds;

    /** Adds both options to @p command. */
    void addTo(CLI::App* command) {
        command->add_option("--start", startSeconds, "Begin this many seconds into the file")
                ->check(CLI::NonNegativeNumber);
        command->add_option("--duration", durationSeconds,
                            "Read this many seconds (default: to the end)")
                ->check(CLI::NonNegativeNumber);
    }

    bool given() const { return startSeconds > 0 || durationSeconds.has_value(); }

    /** The frames of @p file the options select; throws ToolError when they are given for a
     * file whose rate is unknown. */
    FrameRange framesOf(const DumpFile& file) const {
        if (!given()) return {};
        if (file.stream.sampleRateHz <= 0) {
            throw ToolError(file.path +
                            ": the name does not give the sample rate that --start and --duration "
                            "need; give --rate");
        }
        return frameRangeOfSeconds(startSeconds, durationSeconds, file.stream.sampleRateHz);
    }
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_TIMERANGEOPTIONS_H
