// orvpcm: lists, converts, measures and draws the library's PCM dump files, reading the stream's
// rate, encoding and channel count from each file's name.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Console.h"
#include "DumpFile.h"
#include "DumpListing.h"
#include "OutputFile.h"
#include "PcmPlot.h"
#include "PcmStats.h"
#include "StatsCommand.h"
#include "StreamOptions.h"
#include "WavConvert.h"

#ifndef ORVPCM_VERSION
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

int runList(const std::vector<std::string>& directories, bool json, const Overrides& overrides) {
    std::vector<std::string> errors;
    std::vector<ListedFile> files;
    for (const std::string& directory : directories) {
        std::vector<ListedFile> found = listDumpFiles(directory, overrides, errors);
        files.insert(files.end(), found.begin(), found.end());
    }
    const std::string text = json ? formatListingJson(files) : formatListingTable(files);
    fputs(text.c_str(), stdout);
    for (const std::string& error : errors) printError(error);
    return errors.empty() ? 0 : 1;
}

int runWav(const std::vector<std::string>& inputs, const std::string& outDir, bool force,
           const Overrides& overrides) {
    std::vector<std::string> errors;
    const std::vector<WavJob> jobs = planWav(inputs, outDir, overrides, force, errors);
    if (!errors.empty()) {
        for (const std::string& error : errors) printError(error);
        printError("nothing written");
        return 1;
    }
    for (const WavJob& job : jobs) {
        try {
            writeWav(job, force);
        } catch (const ToolError& error) {
            printError(error.what());
            return 1;
        }
        printWarning(partialFrameWarning(job.input));
        printf("%s -> %s (%llu frames, %.3f s)\n", job.input.path.c_str(), job.outputPath.c_str(),
               static_cast<unsigned long long>(job.input.frameCount()),
               job.input.durationSeconds().value_or(0));
    }
    return 0;
}

int runPlot(const std::string& input, const std::string& output, bool force,
            const PlotOptions& options, const Overrides& overrides) {
    try {
        DumpFile file = inspectDumpFile(input, overrides);
        requirePcm(file, true);
        checkOutputPath(output, force);
        printWarning(partialFrameWarning(file));
        writePlot(file, readSignal(file), options, output, force);
        printf("%s -> %s\n", input.c_str(), output.c_str());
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

    StreamOptions listStream, wavStream, plotStream;

    CLI::App* list = app.add_subcommand(
            "ls",
            "List the dump files of dump directories (the top level, rec_<n>/ and "
            "apcall_<n>/), one row each");
    std::vector<std::string> directories{"."};
    bool json = false;
    list->add_option("DIR", directories, "Dump directories or files (default: .)");
    list->add_flag("--json", json, "Print a JSON array instead of a table");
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
    wavStream.addTo(wav);

    StatsCommand statsCommand(app);

    CLI::App* plot = app.add_subcommand(
            "plot", "Draw a PNG: per channel a waveform envelope and a spectrogram");
    std::string plotInput;
    std::string plotOutput;
    bool plotForce = false;
    PlotOptions plotOptions;
    plot->add_option("FILE", plotInput, "Dump file")->required();
    plot->add_option("-o,--output", plotOutput, "PNG file to write")->required();
    plot->add_flag("-f,--force", plotForce, "Replace an existing PNG file");
    plot->add_option("--width", plotOptions.widthPx, "Width in pixels")
            ->check(CLI::Range(kMinPlotWidthPx, 16384));
    plot->add_option("--height", plotOptions.heightPx,
                     "Height in pixels (default: 104 + 320 per channel)")
            ->check(CLI::Range(1, 16384));
    plotStream.addTo(plot);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    if (list->parsed()) return runList(directories, json, listStream.overrides());
    if (wav->parsed()) return runWav(wavInputs, outDir, wavForce, wavStream.overrides());
    if (statsCommand.parsed()) return statsCommand.run();
    return runPlot(plotInput, plotOutput, plotForce, plotOptions, plotStream.overrides());
}

}  // namespace orvpcm

int main(int argc, char** argv) {
    return orvpcm::run(argc, argv);
}
