// The compare subcommand's options and run.

#include "CompareCommand.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "ComparePlot.h"
#include "CompareReport.h"
#include "Console.h"
#include "DetectorOptions.h"
#include "DumpListing.h"
#include "PngFileOption.h"
#include "PrintableText.h"

namespace orvpcm {

// Binds the options to this object's members: CLI11 keeps references to them and fills them in
// while parsing, so the object must stay in place until then. The members' initial values are the
// defaults that the help shows. run() reads the results afterwards.
CompareCommand::CompareCommand(CLI::App& app)
    : mCommand(app.add_subcommand(
              "compare",
              "Dumps of one stream at several points, in pipeline order: each aligned to the one "
              "before, with its delay, gain, residual and the events that first appear there")) {
    mCommand->add_option("FILE", mInputs, "Dump files, or directories of them")->required();
    mCommand->add_flag("--json", mJson, "Print one JSON object instead of a table");
    mCommand->add_option("--plot", mPlot, "Also draw every point on one time axis to this PNG")
            ->check(pngFileName())
            ->option_text("FILE");
    mCommand->add_flag("-f,--force", mForce, "Replace an existing PNG file");
    mCommand->add_option("--width", mWidthPx, "Width of the picture in pixels")
            ->check(CLI::Range(400, 16384))
            ->capture_default_str();
    mCommand->add_option("--align-seconds", mOptions.alignSeconds,
                         "Seconds from the start of each dump that the alignment looks at")
            ->check(CLI::Range(0.01, 600.0))
            ->capture_default_str()
            ->option_text("SECONDS");
    mCommand->add_option("--max-delay", mOptions.maxDelaySeconds,
                         "The largest delay looked for between two points, seconds")
            ->check(CLI::Range(0.0, 60.0))
            ->capture_default_str()
            ->option_text("SECONDS");
    // Typed in milliseconds, kept in seconds. CLI11 runs a transform before the checks, so the
    // range is in seconds: "50" becomes "0.050000" and passes, while "20000" becomes 20 and is
    // refused. The default shown is turned back into milliseconds.
    mCommand->add_option("--match-ms", mOptions.matchSeconds,
                         "Events of two points this close are one, ms")
            ->transform([](std::string text) { return std::to_string(std::stod(text) / 1000); })
            ->check(CLI::Range(0.0, 10.0))
            ->default_str(std::to_string(std::lround(mOptions.matchSeconds * 1000)))
            ->option_text("MS");
    mStream.addTo(mCommand);
    addDetectorOptions(mCommand, mOptions.thresholds);
}

// Collects the problems of all inputs before giving up, so that one run names them together.
// Returns the exit status: 0 after a report, 1 otherwise.
int CompareCommand::run() const {
    std::vector<DumpFile> files;
    std::vector<std::string> errors;
    const Overrides overrides = mStream.overrides();
    for (const std::string& input : mInputs) {
        struct stat status;
        // A path that stat() cannot reach goes on to inspectDumpFile(), whose error is then
        // collected like the others.
        if (stat(input.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            for (ListedFile& listed : listDumpFiles(input, overrides, errors)) {
                files.push_back(std::move(listed.file));
            }
            continue;
        }
        try {
            files.push_back(inspectDumpFile(input, overrides));
        } catch (const ToolError& error) {
            errors.push_back(error.what());
        }
    }
    try {
        for (const DumpFile& file : files) requirePcm(file, true);
        // Checked only without errors: with one unreadable file of two, the file's own error is
        // the useful message, not the count.
        if (errors.empty() && files.size() < 2) {
            throw ToolError("compare needs the dumps of at least two points");
        }
        if (!errors.empty()) {
            for (const std::string& error : errors) printError(error);
            return 1;
        }
        // Moves the files away, so the checks that read them have to come before this.
        const std::vector<ComparedPoint> points =
                comparePoints(inPipelineOrder(std::move(files)), mOptions);
        // Drawn before anything is printed: if the picture fails, standard output stays empty.
        if (!mPlot.empty()) writeComparePlot(points, mPlot, mForce, mWidthPx);
        const std::string report = mJson ? formatCompareJson(points) : formatCompareText(points);
        fputs(report.c_str(), stdout);
        // Left out with --json, where standard output must hold one JSON object and nothing else.
        if (!mPlot.empty() && !mJson) printf("picture: %s\n", printable(mPlot).c_str());
        return 0;
    } catch (const ToolError& error) {
        printError(error.what());
        return 1;
    }
}

}  // namespace orvpcm
