// The options every subcommand takes to supply what a dump's name does not say.
#ifndef ORV_ORVPCM_STREAMOPTIONS_H
#define ORV_ORVPCM_STREAMOPTIONS_H

#include <string>

#include <CLI/CLI.hpp>

#include "read/DumpFile.h"
#include "read/DumpName.h"

namespace orvpcm {

/** --rate, --channels and --format, bounded as names are (kMaxSampleRateHz, kMaxChannelCount). */
struct StreamOptions {
    int32_t sampleRateHz = 0;
    int32_t channelCount = 0;
    std::string format;

    /** Adds the three options to @p command. */
    void addTo(CLI::App* command) {
        command->add_option("--rate", sampleRateHz, "Sample rate in Hz (replaces the name's)")
                ->check(CLI::Range(1, kMaxSampleRateHz))
                ->option_text("HZ");
        command->add_option("--channels", channelCount, "Channel count (replaces the name's)")
                ->check(CLI::Range(1, kMaxChannelCount))
                ->option_text("N");
        command->add_option("--format", format,
                            "Encoding: 16bit or 16-bit, 8bit, 24bit, 32bit, float, or a "
                            "platform format code (replaces the name's)")
                ->check(
                        [](const std::string& text) {
                            Encoding encoding;
                            int32_t code;
                            return parseFormatOption(text, encoding, code)
                                           ? std::string()
                                           : "not an encoding or format code: " + text;
                        },
                        "ENCODING")
                ->option_text("ENCODING");
    }

    /** What was given, as overrides of the names. */
    Overrides overrides() const {
        Overrides result;
        result.sampleRateHz = sampleRateHz;
        result.channelCount = channelCount;
        if (!format.empty()) {
            Encoding encoding;
            if (parseFormatOption(format, encoding, result.formatCode)) {
                result.encoding = encoding;
            }
        }
        return result;
    }
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_STREAMOPTIONS_H
