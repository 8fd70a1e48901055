// orvpcm: lists, converts, measures and draws the library's PCM dump files, reading the stream's
// rate, encoding and channel count from each file's name.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/ExitStatus.h"
#include "base/PrintableText.h"
#include "commands/CompareCommand.h"
#include "commands/HelpFormatter.h"
#include "commands/PlotCommand.h"
#include "commands/ReportCommand.h"
#include "commands/StatsCommand.h"
#include "commands/StreamOptions.h"
#include "commands/TimeRangeOptions.h"
#include "read/DumpFile.h"
#include "read/DumpListing.h"
#include "read/PipelineListing.h"
#include "write/Console.h"
#include "write/WavConvert.h"

#ifndef ORVPCM_VERSION
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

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
    return errors.empty() ? kExitSuccess : kExitFailure;
}

int runWav(const std::vector<std::string>& inputs, const std::string& outDir, bool force,
           bool keepDirectories, const TimeRangeOptions& timeRange, const Overrides& overrides) {
    std::vector<std::string> errors;
    std::vector<WavJob> jobs = planWav(inputs, outDir, overrides, force, errors, keepDirectories);
    // planWav() made sure every input has a rate, which is all the range needs.
    for (WavJob& job : jobs) {
        try {
            job.range = timeRange.framesOf(job.input);
        } catch (const ToolError& error) {
            errors.push_back(error.what());
        }
    }
    if (!errors.empty()) {
        for (const std::string& error : errors) printError(error);
        printError("nothing written");
        return kExitFailure;
    }
    for (const WavJob& job : jobs) {
        uint64_t frames = 0;
        try {
            frames = writeWav(job, force);
        } catch (const ToolError& error) {
            printError(error.what());
            return kExitFailure;
        }
        printWarning(partialFrameWarning(job.input));
        printf("%s -> %s (%llu frames, %.3f s)\n", printable(job.input.path).c_str(),
               printable(job.outputPath).c_str(), static_cast<unsigned long long>(frames),
               static_cast<double>(frames) / job.input.stream.sampleRateHz);
    }
    return kExitSuccess;
}

std::string subcommandNames(CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return names;
}

// CLI11 only says "A subcommand is required" when the first word names none: say which word,
// and what the subcommands are. The top level takes no option with a value, so the first word
// that is no option is the subcommand.
int checkSubcommand(CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.empty() && word[0] == '-') continue;
        for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
            if (command->check_name(word)) return kExitSuccess;
        }
        printError(word + ": no such subcommand; the subcommands are " + subcommandNames(app) +
                   " (orvpcm --help says more)");
        return kExitUsage;
    }
    return kExitSuccess;
}

// Help and --version exit with 0 as CLI11 prints them; every other parse error is a usage error,
// said as the tool's other errors are.
int exitOnParseError(CLI::App& app, const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    std::string command = "orvpcm";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && command == "orvpcm") {
        printError("no subcommand given; the subcommands are " + subcommandNames(app) +
                   " (orvpcm --help says more)");
    } else {
        printError(std::string(error.what()) + " (" + command + " --help says more)");
    }
    return kExitUsage;
}

}  // namespace

int run(int argc, char** argv) {
    CLI::App app{
            "orvpcm: list, convert, measure and draw PCM dump files, reading the sample "
            "rate, encoding and channel count from each file's name.",
            "orvpcm"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", std::string("orvpcm ") + ORVPCM_VERSION);
    app.require_subcommand(1);
    app.footer(
            "Exit status: 0 done; 1 an input could not be read or an output written (nothing is "
            "changed then); 2 a wrong command line; 3 stats --fail-on found such events.");

    StreamOptions listStream, wavStream;

    CLI::App* list = app.add_subcommand(
            "ls",
            "List the dump files of dump directories (the top level, rec_<n>/ and "
            "apcall_<n>/), one row each");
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
    wav->add_option("-o,--output-dir", outDir, "Directory for the WAV files")
            ->check(CLI::ExistingDirectory)
            ->option_text("DIR");
    wav->add_flag("-f,--force", wavForce, "Replace existing WAV files");
    bool keepDirectories = false;
    wav->add_flag("--keep-dirs", keepDirectories,
                  "With -o DIR: keep each input's directories as given under DIR (rec_1/x.pcm to "
                  "DIR/rec_1/x.wav), making them as needed")
            ->needs("--output-dir");
    TimeRangeOptions wavRange;
    wavRange.addTo(wav);
    wavStream.addTo(wav);

    StatsCommand statsCommand(app);
    CompareCommand compareCommand(app);
    PlotCommand plotCommand(app);
    ReportCommand reportCommand(app);

    if (const int status = checkSubcommand(app, argc, argv); status != kExitSuccess) return status;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return exitOnParseError(app, error);
    }

    if (list->parsed()) return runList(directories, json, pipeline, listStream.overrides());
    if (wav->parsed())
        return runWav(wavInputs, outDir, wavForce, keepDirectories, wavRange,
                      wavStream.overrides());
    if (statsCommand.parsed()) return statsCommand.run();
    if (compareCommand.parsed()) return compareCommand.run();
    if (reportCommand.parsed()) return reportCommand.run();
    return plotCommand.run();
}

}  // namespace orvpcm

int main(int argc, char** argv) {
    return orvpcm::run(argc, argv);
}
