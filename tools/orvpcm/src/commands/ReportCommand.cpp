// The report subcommand's options and run.

#include "commands/ReportCommand.h"

#include <unistd.h>

#include <cstdio>

#include "base/PrintableText.h"
#include "commands/DetectorOptions.h"
#include "write/Console.h"
#include "write/PcmPlot.h"

namespace orvpcm {

// Declares the report subcommand's options and runs it. The constructor binds each option to a
// member, so parsing the command line fills mOptions, mAudio, mMatchMs and mStream, and run()
// makes sense only after that parse. run() completes a copy of mOptions with the values that need
// converting, hands it to writeReport() and prints the summary it returns.
ReportCommand::ReportCommand(CLI::App& app)
    : Command(app, "report",
              "Write one self-contained HTML page of dump directories: per stream its points "
              "compared, their levels, players and events with close-ups, the files that are not "
              "dumps, and the audio logs") {
    mCommand->add_option("INPUT", mOptions.inputs,
                         "Dump directories (with their rec_<n>/ and apcall_<n>/), dump files, "
                         "audio log directories or *.logs files")
            ->required();
    mCommand->add_option("-o,--output", mOptions.outputPath, "HTML file to write (*.html)")
            ->required();
    mCommand->add_flag("-f,--force", mOptions.force,
                       "Replace an existing page (and, with --audio linked, its WAV files)");
    // Kept as text because the option has two named values; run() turns it into the linkAudio
    // flag.
    mCommand->add_option("--audio", mAudio,
                         "inline: the audio inside the page; linked: WAV files beside it, "
                         "<page>.<n>-<dump>.wav, for large dumps")
            ->check(CLI::IsMember({"inline", "linked"}))
            ->capture_default_str();
    mCommand->add_option("--width", mOptions.widthPx, "Width of the compare pictures in pixels")
            ->check(CLI::Range(kMinPlotWidthPx, kMaxPlotSidePx))
            ->capture_default_str();
    mCommand->add_option("--align-seconds", mOptions.compare.alignSeconds,
                         "Seconds from the start of each dump that the alignment looks at")
            ->check(CLI::Range(0.01, 600.0))
            ->capture_default_str();
    mCommand->add_option("--max-delay", mOptions.compare.maxDelaySeconds,
                         "The largest delay looked for between two points, seconds")
            ->check(CLI::Range(0.0, 60.0))
            ->capture_default_str();
    // Taken in milliseconds, while CompareOptions holds seconds; run() converts.
    mCommand->add_option("--match-ms", mMatchMs, "Events of two points this close are one, ms")
            ->check(CLI::Range(0.0, 10000.0))
            ->capture_default_str();
    mStream.addTo(mCommand);
    addDetectorOptions(mCommand, mOptions.compare.thresholds);
}

int ReportCommand::run() const {
    // run() is const, so the derived fields go into a copy and the parsed options stay as given.
    ReportOptions options = mOptions;
    options.linkAudio = mAudio == "linked";
    options.overrides = mStream.overrides();
    // For example, --match-ms 20 becomes 0.02 s.
    options.compare.matchSeconds = mMatchMs / 1000;
    // True only when stderr is a terminal, so it is off when stderr goes to a file or a pipe.
    options.progress = isatty(STDERR_FILENO) != 0;
    try {
        const ReportSummary summary = writeReport(options);
        printf("report: %s (%zu %s in %zu %s", printable(options.outputPath).c_str(), summary.dumps,
               summary.dumps == 1 ? "dump" : "dumps", summary.streams,
               summary.streams == 1 ? "stream" : "streams");
        // The line is printed in pieces so that this part appears only when needed, as in "report:
        // a.html (1 dump in 2 streams, 1 not read or read in part)". Such inputs do not change the
        // exit status.
        if (summary.notRead > 0) printf(", %zu not read or read in part", summary.notRead);
        printf(")\n");
        for (const std::string& audio : summary.audioFiles) {
            printf("audio: %s\n", printable(audio).c_str());
        }
        // Only a warning: the page is already written and the status stays 0. The size is cut to
        // whole megabytes, so 12900000 bytes reads as 12 MB.
        if (summary.inlineAudioBytes > kLargeInlineAudioBytes) {
            printWarning("the page holds " + std::to_string(summary.inlineAudioBytes / 1000000) +
                         " MB of audio, more than a browser opens quickly; --audio linked writes "
                         "it beside the page");
        }
        return 0;
    } catch (const ToolError& error) {
        printError(error.what());
        return 1;
    }
}

}  // namespace orvpcm
