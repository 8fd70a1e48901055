// The compare subcommand's options and run.

#include "commands/CompareCommand.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "base/PrintableText.h"
#include "commands/DetectorOptions.h"
#include "commands/PngFileOption.h"
#include "read/DumpListing.h"
#include "read/DumpName.h"
#include "read/PipelineListing.h"
#include "write/ComparePlot.h"
#include "write/CompareReport.h"
#include "write/Console.h"

namespace orvpcm {

// Turns the dumps named on the command line into one comparison per stream. run() lists each
// input, splits the errors into those that end the run and those that only make it exit with 1,
// groups the files by stream and keeps the streams with two or more points. Each stream is then
// put in pipeline order and compared on its own, so one failure leaves the rest standing. The
// picture is written before the report is printed, so a picture that fails with a ToolError leaves
// no report.
CompareCommand::CompareCommand(CLI::App& app)
    : Command(app, "compare",
              "Dumps of a stream at several points, in pipeline order, stream by stream: each "
              "fitted to the one before, with its delay, gain, residual and the events it adds") {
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
                         "Ignored: the delay is found in windows across the whole dumps")
            ->check(CLI::Range(0.01, 600.0))
            ->capture_default_str()
            ->option_text("SECONDS");
    mCommand->add_option("--max-delay", mOptions.maxDelaySeconds,
                         "The largest delay looked for between two points, seconds")
            ->check(CLI::Range(0.0, 60.0))
            ->capture_default_str()
            ->option_text("SECONDS");
    // The option is given in milliseconds but stored in seconds. The transform runs before the
    // range check, so the bounds are seconds too: 20 becomes 0.020000 and passes, and the largest
    // value taken is 10000. The default is turned back to milliseconds for the help.
    mCommand->add_option("--match-ms", mOptions.matchSeconds,
                         "Events of two points this close are one, ms")
            ->transform([](std::string text) { return std::to_string(std::stod(text) / 1000); })
            ->check(CLI::Range(0.0, 10.0))
            ->default_str(std::to_string(std::lround(mOptions.matchSeconds * 1000)))
            ->option_text("MS");
    mStream.addTo(mCommand);
    addDetectorOptions(mCommand, mOptions.thresholds);
}

int CompareCommand::run() const {
    std::vector<ListedFile> files;
    std::vector<std::string> errors;
    const Overrides overrides = mStream.overrides();
    // A file named that cannot be read ends the run; one that a walk found (a link planted in a
    // dump directory, a file gone) is reported and left out, and the rest compared.
    bool namedFailed = false;
    std::vector<std::string> walkErrors;
    for (const std::string& input : mInputs) {
        std::vector<std::string> inputErrors;
        std::vector<ListedFile> found = listDumpFiles(input, overrides, inputErrors);
        // The input counts as a directory when the first file found has another path than the one
        // given. An input that yields no file counts as named, so its errors end the run.
        const bool walked = !found.empty() && found.front().file.path != input;
        namedFailed = namedFailed || (!walked && !inputErrors.empty());
        std::vector<std::string>& into = walked ? walkErrors : errors;
        into.insert(into.end(), inputErrors.begin(), inputErrors.end());
        for (ListedFile& listed : found) {
            // Files named one by one are one stream whatever their directories.
            const bool named = listed.file.path == input;
            if (named) listed.directory.clear();
            if (named && !listed.file.named.point) {
                // inPipelineOrder() says what is wrong with it.
                errors.push_back(input +
                                 ": the name gives no point of the pipeline (proxy, track, "
                                 "resampler, effects, thread or hal)");
                continue;
            }
            files.push_back(std::move(listed));
        }
    }
    for (const std::string& error : walkErrors) printError(error);
    // Decided only after every input has been listed, so all the named files at fault are reported
    // in one run.
    if (!errors.empty() || namedFailed) {
        for (const std::string& error : errors) printError(error);
        return 1;
    }
    std::vector<ComparedStream> compared;
    int status = walkErrors.empty() ? 0 : 1;
    try {
        std::vector<StreamDumps> streams;
        for (StreamDumps& stream : groupByStream(files)) {
            // A directory holds other dumps too (a record's mic, a listing's leftovers): only
            // the streams dumped at two points or more are compared.
            size_t withPoint = 0;
            // A stream with a proxy dump, a hal dump and one without a point counts 2 and is kept;
            // the third is left out below when dumps is filled.
            for (const ListedFile& listed : stream.dumps)
                withPoint += listed.file.named.point ? 1 : 0;
            if (withPoint >= 2) streams.push_back(std::move(stream));
        }
        if (streams.empty()) {
            // Caught at the end of this function, so it is printed like the other errors and gives
            // status 1.
            throw ToolError("compare needs the dumps of one stream at two points at least");
        }
        if (!mPlot.empty() && streams.size() > 1) {
            throw ToolError(mPlot + ": --plot draws one stream, and these are " +
                            std::to_string(streams.size()) + "; give one stream's dumps");
        }
        for (const StreamDumps& stream : streams) {
            std::vector<DumpFile> dumps;
            for (const ListedFile& listed : stream.dumps) {
                if (listed.file.named.point) dumps.push_back(listed.file);
            }
            Descriptor named;
            named.use = stream.stream.use;
            named.label = stream.stream.label;
            try {
                // All dumps are checked before inPipelineOrder() takes them over. A ToolError from
                // either step costs this stream its place in the report and turns the status to 1.
                for (const DumpFile& dump : dumps) requirePcm(dump, true);
                compared.push_back({describeStream(named), stream.directory,
                                    comparePoints(inPipelineOrder(std::move(dumps)), mOptions)});
            } catch (const ToolError& error) {
                // One stream that cannot be compared does not hide the others.
                printError(error.what());
                status = 1;
            }
        }
        // More than one stream was refused above, so the front entry is the whole result; it is
        // missing only when that stream failed.
        if (!mPlot.empty() && !compared.empty()) {
            writeComparePlot(compared.front().points, mPlot, mForce, mWidthPx);
        }
    } catch (const ToolError& error) {
        printError(error.what());
        return 1;
    }
    if (compared.empty()) return 1;
    const std::string report = mJson ? formatCompareJson(compared) : formatCompareText(compared);
    fputs(report.c_str(), stdout);
    // Left out with --json so that standard output holds the JSON object and nothing else.
    if (!mPlot.empty() && !mJson) printf("picture: %s\n", printable(mPlot).c_str());
    return status;
}

}  // namespace orvpcm
