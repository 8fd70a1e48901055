// orvpcm: lists, converts, measures and draws the library's PCM dump files, reading the stream's
// rate, encoding and channel count from each file's name.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "CompareCommand.h"
#include "Console.h"
#include "DumpFile.h"
#include "DumpListing.h"
#include "PipelineListing.h"
#include "PlotCommand.h"
#include "PrintableText.h"
#include "ReportCommand.h"
#include "StatsCommand.h"
#include "StreamOptions.h"
#include "TimeRangeOptions.h"
#include "WavConvert.h"

#ifndef ORVPCM_VERSION
// Fallback for a build that passes no version. A definition from the build must include its own
// quotes, because run() joins it to a std::string.
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

// Errors do not stop the listing: if one of two directories adds an error, the files found are
// still printed to stdout, the errors follow, and the exit code is 1 instead of 0.
int runList(const std::vector<std::string>& directories, bool json, bool pipeline,
            const Overrides& overrides) {
    std::vector<std::string> errors;
    std::vector<ListedFile> files;
    for (const std::string& directory : directories) {
        // Appending keeps the order of the command line, and nothing here drops repeats when a
        // directory is given twice.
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
    // fputs rather than printf, since a file name in the text may contain a percent sign.
    fputs(text.c_str(), stdout);
    for (const std::string& error : errors) printError(error);
    return errors.empty() ? 0 : 1;
}

// Works in two passes: every job is planned before the first is written, so a problem with one
// input stops the batch while the disk is still untouched.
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
        // A failure here ends the batch but undoes nothing: if the second of three jobs throws,
        // the first WAV stays and the third is not attempted.
        try {
            frames = writeWav(job, force);
        } catch (const ToolError& error) {
            printError(error.what());
            return 1;
        }
        printWarning(partialFrameWarning(job.input));
        // The cast makes the count match %llu where uint64_t is another type. Dividing as double
        // keeps the fraction: 72000 frames at 48000 Hz print as 1.500 s.
        printf("%s -> %s (%llu frames, %.3f s)\n", printable(job.input.path).c_str(),
               printable(job.outputPath).c_str(), static_cast<unsigned long long>(frames),
               static_cast<double>(frames) / job.input.stream.sampleRateHz);
    }
    return 0;
}

}  // namespace

// The parser writes into the locals bound below, so they have to be declared before parsing and
// live until the chosen command has run.
int run(int argc, char** argv) {
    CLI::App app{
            "orvpcm: list, convert, measure and draw PCM dump files, reading the sample "
            "rate, encoding and channel count from each file's name.",
            "orvpcm"};
    app.set_version_flag("--version", std::string("orvpcm ") + ORVPCM_VERSION);
    // Exactly one subcommand must be given; the last return of this function relies on it.
    app.require_subcommand(1);

    StreamOptions listStream, wavStream;

    CLI::App* list = app.add_subcommand(
            "ls",
            "List the dump files of dump directories (the top level, rec_<n>/ and "
            "apcall_<n>/), one row each");
    // The default holds only when no DIR is given: "ls a b" lists a and b, not the current
    // directory as well.
    std::vector<std::string> directories{"."};
    bool json = false;
    bool pipeline = false;
    list->add_option("DIR", directories, "Dump directories or files (default: .)");
    list->add_flag("--json", json, "Print a JSON array instead of a table");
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
    // Checked while parsing, so a missing directory is refused before any input is planned.
    wav->add_option("-o,--output-dir", outDir, "Directory for the WAV files")
            ->check(CLI::ExistingDirectory);
    wav->add_flag("-f,--force", wavForce, "Replace existing WAV files");
    TimeRangeOptions wavRange;
    wavRange.addTo(wav);
    wavStream.addTo(wav);

    // These take the app to add their own subcommands, so they must be constructed before
    // app.parse().
    StatsCommand statsCommand(app);
    CompareCommand compareCommand(app);
    PlotCommand plotCommand(app);
    ReportCommand reportCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version arrive here too, as exceptions; exit() prints the fitting text and
        // returns 0 for them, nonzero for real errors.
        return app.exit(error);
    }

    if (list->parsed()) return runList(directories, json, pipeline, listStream.overrides());
    if (wav->parsed()) return runWav(wavInputs, outDir, wavForce, wavRange, wavStream.overrides());
    if (statsCommand.parsed()) return statsCommand.run();
    if (compareCommand.parsed()) return compareCommand.run();
    if (reportCommand.parsed()) return reportCommand.run();
    // Plot is the only one left at this point. A new subcommand needs its own test above, or it
    // would run as plot.
    return plotCommand.run();
}

}  // namespace orvpcm

int main(int argc, char** argv) {
    return orvpcm::run(argc, argv);
}
