// The --start and --duration options of the subcommands that read a stretch of a dump.
#ifndef ORV_ORVPCM_TIMERANGEOPTIONS_H
#define ORV_ORVPCM_TIMERANGEOPTIONS_H

#include <cstdio>
#include <optional>

#include <CLI/CLI.hpp>

#include "read/DumpFile.h"
#include "read/FrameReader.h"

namespace orvpcm {

/** --start SECONDS and --duration SECONDS, turned into frames of one file. */
struct TimeRangeOptions {
    double startSeconds = 0;
    std::optional<double> durationSeconds;

    /** Adds both options to @p command. */
    void addTo(CLI::App* command) {
        command->add_option("--start", startSeconds, "Begin this many seconds into the file")
                ->check(CLI::NonNegativeNumber)
                ->capture_default_str()
                ->option_text("SECONDS");
        command->add_option("--duration", durationSeconds,
                            "Read this many seconds (default: to the end)")
                ->check(CLI::NonNegativeNumber)
                ->option_text("SECONDS");
    }

    bool given() const { return startSeconds > 0 || durationSeconds.has_value(); }

    /** The frames of @p file the options select; throws ToolError when they are given for a
     * file whose rate is unknown, or when --start is at or past the file's end. */
    FrameRange framesOf(const DumpFile& file) const {
        if (!given()) return {};
        if (file.stream.sampleRateHz <= 0) {
            throw ToolError(file.path +
                            ": the name does not give the sample rate that --start and --duration "
                            "need; give --rate");
        }
        const FrameRange range =
                frameRangeOfSeconds(startSeconds, durationSeconds, file.stream.sampleRateHz);
        if (startSeconds > 0 && range.startFrame >= file.frameCount()) {
            char text[160];
            snprintf(text, sizeof(text),
                     ": --start %g s is at or past the end; the time range holds no frame (the "
                     "file has %llu frames, %.3f s)",
                     startSeconds, static_cast<unsigned long long>(file.frameCount()),
                     static_cast<double>(file.frameCount()) / file.stream.sampleRateHz);
            throw ToolError(file.path + text);
        }
        return range;
    }
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_TIMERANGEOPTIONS_H
