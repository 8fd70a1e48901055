// The stats subcommand's options and run.

#include "commands/StatsCommand.h"

#include <cstdio>

#include "analyse/PcmStats.h"
#include "commands/DetectorOptions.h"
#include "write/Console.h"
#include "write/StatsReport.h"

namespace orvpcm {

// Measures each dump file and prints its levels and events as text or as one JSON object. The
// constructor binds the options, and run() takes each input through inspection, range selection
// and analysis, collecting results in entries and failures in errors. Text appears file by file,
// while JSON waits until all inputs are done. The exit status is settled last, from both lists.
StatsCommand::StatsCommand(CLI::App& app)
    : Command(app, "stats",
              "Per channel: peak, RMS, DC offset, clipping and silence; and every click, "
              "dropout, skip and repeated buffer found") {
    mCommand->add_option("FILE", mInputs, "Dump files")->required();
    mCommand->add_flag("--json", mJson, "Print one JSON object instead of tables");
    mCommand->add_option("--fail-on", mFailOn,
                         "Exit with status 3 when events of these kinds are found: click, "
                         "dropout, skip, repeat or any (repeat the option or separate by commas)")
            ->delimiter(',')
            ->check(
                    [](const std::string& kind) {
                        // CLI11 takes an empty string from a check as a pass and other text as the
                        // error message.
                        return kind == "any" || parseEventKind(kind) ? std::string()
                                                                     : "not an event kind: " + kind;
                    },
                    "KIND")
            ->option_text("KIND[,KIND...]");
    mStream.addTo(mCommand);
    mRange.addTo(mCommand);
    addDetectorOptions(mCommand, mThresholds);
}

int StatsCommand::run() const {
    std::vector<StatsReportEntry> entries;
    std::vector<std::string> errors;
    const Overrides overrides = mStream.overrides();
    for (const std::string& path : mInputs) {
        // The try is inside the loop, so a file that fails is noted and the next ones are still
        // measured.
        try {
            DumpFile file = inspectDumpFile(path, overrides);
            requirePcm(file, false);
            const FrameRange range = mRange.framesOf(file);
            if (!mJson) printWarning(partialFrameWarning(file));
            FileAnalysis analysis = analyzeFile(file, range, mThresholds);
            // Both objects are moved from here, so the text below is made from entries.back().
            entries.push_back({std::move(file), std::move(analysis)});
            if (!mJson) fputs(formatStatsText(entries.back()).c_str(), stdout);
        } catch (const ToolError& error) {
            errors.push_back(error.what());
            if (!mJson) printError(error.what());
        }
    }
    // Errors go into the JSON object and are also printed one by one; in text mode they were
    // printed as they happened.
    if (mJson) {
        fputs(formatStatsJson(entries, errors).c_str(), stdout);
        for (const std::string& error : errors) printError(error);
    }
    // A failed input outranks --fail-on: with one unreadable file and a click in another, the
    // status is 1, not 3.
    if (!errors.empty()) return 1;
    for (const StatsReportEntry& entry : entries) {
        for (const Event& event : entry.analysis.events) {
            for (const std::string& kind : mFailOn) {
                // Without --fail-on the inner loop has nothing to go through, and found events
                // leave the status at 0.
                if (kind == "any" || parseEventKind(kind) == event.kind) return kExitEventsFound;
            }
        }
    }
    return 0;
}

}  // namespace orvpcm
