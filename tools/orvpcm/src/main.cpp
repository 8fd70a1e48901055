// orvpcm: lists, converts, measures and draws the library's PCM dump files, reading the stream's
// rate, encoding and channel count from each file's name.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "DumpFile.h"
#include "DumpListing.h"
#include "OutputFile.h"
#include "PcmPlot.h"
#include "PcmStats.h"
#include "PipelineListing.h"
#include "PrintableText.h"
#include "TimeRangeOptions.h"
#include "WavConvert.h"

#ifndef ORVPCM_VERSION
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

// The options every subcommand takes to supply what a name does not say.
struct StreamOptions {
    int32_t sampleRateHz = 0;
    int32_t channelCount = 0;
    std::string format;

    void addTo(CLI::App* command) {
        command->add_option("--rate", sampleRateHz, "Sample rate in Hz (replaces the name's)")
                ->check(CLI::Range(1, kMaxSampleRateHz));
        command->add_option("--channels", channelCount, "Channel count (replaces the name's)")
                ->check(CLI::Range(1, kMaxChannelCount));
        command->add_option("--format", format,
                            "Encoding: 16bit, 8bit, 24bit, 32bit, float, or a platform format "
                            "code (replaces the name's)")
                ->check(
                        [](const std::string& text) {
                            Encoding encoding;
                            int32_t code;
                            return parseFormatOption(text, encoding, code)
                                           ? std::string()
                                           : "not an encoding or format code: " + text;
                        },
                        "ENCODING");
    }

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

// Messages carry file names: they are printed escaped, like every name the tool prints.
void printError(const std::string& message) {
    fprintf(stderr, "orvpcm: %s\n", printable(message).c_str());
}

void printWarning(const std::string& message) {
    if (!message.empty()) fprintf(stderr, "orvpcm: warning: %s\n", printable(message).c_str());
}

int runList(const std::vector<std::string>& directories, bool json, bool pipeline,
            const Overrides& overrides) {
    std::vector<std::string> errors;
    std::vector<ListedFile> files;
    for (const std::string& directory : directories) {
        std::vector<ListedFile> found = listDumpFiles(directory, overrides, errors);
        files.insert(files.end(), found.begin(), found.end());
    }
    std::string text;
    if (pipeline) {
        const std::vector<StreamDumps> streams = groupByStream(files);
        text = json ? formatPipelineJson(streams) : formatPipelineTable(streams);
    } else {
        text = json ? formatListingJson(files) : formatListingTable(files);
    }
    fputs(text.c_str(), stdout);
    for (const std::string& error : errors) printError(error);
    return errors.empty() ? 0 : 1;
}

int runWav(const std::vector<std::string>& inputs, const std::string& outDir, bool force,
           const TimeRangeOptions& timeRange, const Overrides& overrides) {
    std::vector<std::string> errors;
    std::vector<WavJob> jobs = planWav(inputs, outDir, overrides, force, errors);
    // planWav() made sure every input has a rate, which is all the range needs.
    for (WavJob& job : jobs) job.range = timeRange.framesOf(job.input);
    if (!errors.empty()) {
        for (const std::string& error : errors) printError(error);
        printError("nothing written");
        return 1;
    }
    for (const WavJob& job : jobs) {
        uint64_t frames = 0;
        try {
            frames = writeWav(job, force);
        } catch (const ToolError& error) {
            printError(error.what());
            return 1;
        }
        printWarning(partialFrameWarning(job.input));
        printf("%s -> %s (%llu frames, %.3f s)\n", printable(job.input.path).c_str(),
               printable(job.outputPath).c_str(), static_cast<unsigned long long>(frames),
               static_cast<double>(frames) / job.input.stream.sampleRateHz);
    }
    return 0;
}

std::string levelText(double level) {
    if (level <= 0) return "-inf";
    char text[32];
    snprintf(text, sizeof(text), "%.2f", toDbfs(level));
    return text;
}

std::string positionText(uint64_t frame, int32_t sampleRateHz) {
    char text[48];
    if (sampleRateHz > 0) {
        snprintf(text, sizeof(text), "%.6f s", static_cast<double>(frame) / sampleRateHz);
    } else {
        snprintf(text, sizeof(text), "frame %llu", static_cast<unsigned long long>(frame));
    }
    return text;
}

std::string silenceText(const ChannelStats& stats, int32_t sampleRateHz) {
    if (stats.longestSilenceFrames == 0) return "none";
    char text[96];
    if (sampleRateHz > 0) {
        snprintf(text, sizeof(text), "%.3f s at %s",
                 static_cast<double>(stats.longestSilenceFrames) / sampleRateHz,
                 positionText(stats.longestSilenceStart, sampleRateHz).c_str());
    } else {
        snprintf(text, sizeof(text), "%llu frames at %s",
                 static_cast<unsigned long long>(stats.longestSilenceFrames),
                 positionText(stats.longestSilenceStart, sampleRateHz).c_str());
    }
    return text;
}

std::string clicksText(const ChannelStats& stats, int32_t sampleRateHz) {
    constexpr size_t kShown = 6;
    std::string text = std::to_string(stats.clickFrames.size());
    for (size_t i = 0; i < stats.clickFrames.size() && i < kShown; ++i) {
        text += (i == 0 ? " at " : ", ") + positionText(stats.clickFrames[i], sampleRateHz);
    }
    if (stats.clickFrames.size() > kShown) {
        text += ", ... (" + std::to_string(stats.clickFrames.size() - kShown) + " more)";
    }
    return text;
}

void printStats(const DumpFile& file, const Signal& signal) {
    const int32_t rate = signal.sampleRateHz;
    printf("%s: %s, %llu frames", file.path.c_str(), describeStream(file.stream).c_str(),
           static_cast<unsigned long long>(signal.frameCount()));
    if (std::optional<double> seconds = file.durationSeconds()) printf(", %.3f s", *seconds);
    printf("\n  %-3s %9s %9s %10s %8s  %-26s %s\n", "ch", "peak dBFS", "RMS dBFS", "DC offset",
           "clipped", "longest silence", "clicks");
    const std::vector<ChannelStats> all = measureSignal(signal);
    for (size_t channel = 0; channel < all.size(); ++channel) {
        const ChannelStats& stats = all[channel];
        printf("  %-3zu %9s %9s %+10.5f %8llu  %-26s %s\n", channel + 1,
               levelText(stats.peak).c_str(), levelText(stats.rms).c_str(), stats.dcOffset,
               static_cast<unsigned long long>(stats.clippedSamples),
               silenceText(stats, rate).c_str(), clicksText(stats, rate).c_str());
    }
}

int runStats(const std::vector<std::string>& inputs, const Overrides& overrides) {
    std::vector<DumpFile> files;
    int result = 0;
    for (const std::string& path : inputs) {
        try {
            DumpFile file = inspectDumpFile(path, overrides);
            requirePcm(file, false);
            files.push_back(std::move(file));
        } catch (const ToolError& error) {
            printError(error.what());
            result = 1;
        }
    }
    for (const DumpFile& file : files) {
        try {
            printWarning(partialFrameWarning(file));
            printStats(file, readSignal(file));
        } catch (const ToolError& error) {
            printError(error.what());
            result = 1;
        }
    }
    return result;
}

int runPlot(const std::string& input, const std::string& output, bool force, PlotOptions options,
            const TimeRangeOptions& timeRange, const Overrides& overrides) {
    try {
        DumpFile file = inspectDumpFile(input, overrides);
        requirePcm(file, true);
        checkOutputPath(output, force);
        options.range = timeRange.framesOf(file);
        printWarning(partialFrameWarning(file));
        writePlot(file, options, output, force);
        printf("%s -> %s\n", printable(input).c_str(), printable(output).c_str());
        return 0;
    } catch (const ToolError& error) {
        printError(error.what());
        return 1;
    }
}

}  // namespace

int run(int argc, char** argv) {
    CLI::App app{
            "orvpcm: list, convert, measure and draw PCM dump files, reading the sample "
            "rate, encoding and channel count from each file's name.",
            "orvpcm"};
    app.set_version_flag("--version", std::string("orvpcm ") + ORVPCM_VERSION);
    app.require_subcommand(1);

    StreamOptions listStream, wavStream, statsStream, plotStream;

    CLI::App* list = app.add_subcommand(
            "ls",
            "List the dump files of dump directories (the top level, rec_<n>/ and "
            "apcall_<n>/), one row each");
    std::vector<std::string> directories{"."};
    bool json = false;
    list->add_option("DIR", directories, "Dump directories or files (default: .)");
    list->add_flag("--json", json, "Print a JSON array instead of a table");
    bool pipeline = false;
    list->add_flag("--pipeline", pipeline,
                   "Group the dumps of each stream, in pipeline order (proxy, track, resampler, "
                   "effects, thread, hal)");
    listStream.addTo(list);

    CLI::App* wav = app.add_subcommand(
            "wav", "Convert dump files to WAV files <base name>.wav, beside them or in -o DIR");
    std::vector<std::string> wavInputs;
    std::string outDir;
    bool wavForce = false;
    wav->add_option("FILE", wavInputs, "Dump files")->required();
    wav->add_option("-o,--output-dir", outDir, "Directory for the WAV files")
            ->check(CLI::ExistingDirectory);
    wav->add_flag("-f,--force", wavForce, "Replace existing WAV files");
    TimeRangeOptions wavRange;
    wavRange.addTo(wav);
    wavStream.addTo(wav);

    CLI::App* stats = app.add_subcommand(
            "stats", "Per channel: peak, RMS, DC offset, clipping, silence and clicks");
    std::vector<std::string> statsInputs;
    stats->add_option("FILE", statsInputs, "Dump files")->required();
    statsStream.addTo(stats);

    CLI::App* plot = app.add_subcommand(
            "plot", "Draw a PNG: per channel a level lane in dBFS and a spectrogram");
    std::string plotInput;
    std::string plotOutput;
    bool plotForce = false;
    PlotOptions plotOptions;
    plot->add_option("FILE", plotInput, "Dump file")->required();
    plot->add_option("-o,--output", plotOutput, "PNG file to write")->required();
    plot->add_flag("-f,--force", plotForce, "Replace an existing PNG file");
    plot->add_option("--width", plotOptions.widthPx, "Width in pixels")
            ->check(CLI::Range(kMinPlotWidthPx, kMaxPlotSidePx));
    plot->add_option("--height", plotOptions.heightPx,
                     "Height in pixels (default: 104 + 320 per channel)")
            ->check(CLI::Range(1, kMaxPlotSidePx));
    std::string frequencyAxis = "log";
    plot->add_option("--frequency-axis", frequencyAxis,
                     "Spectrogram frequency axis: log (default) or linear")
            ->check(CLI::IsMember({"log", "linear"}));
    TimeRangeOptions plotRange;
    plotRange.addTo(plot);
    plotStream.addTo(plot);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    if (list->parsed()) return runList(directories, json, pipeline, listStream.overrides());
    if (wav->parsed()) return runWav(wavInputs, outDir, wavForce, wavRange, wavStream.overrides());
    if (stats->parsed()) return runStats(statsInputs, statsStream.overrides());
    plotOptions.frequencyAxis =
            frequencyAxis == "linear" ? FrequencyAxis::Linear : FrequencyAxis::Log;
    return runPlot(plotInput, plotOutput, plotForce, plotOptions, plotRange,
                   plotStream.overrides());
}

}  // namespace orvpcm

int main(int argc, char** argv) {
    return orvpcm::run(argc, argv);
}
