// `orvpcm ls`: reads the dump directories' names back and prints them as a table or as JSON.

#include "commands/ListCommand.h"

#include <cstdio>

#include "base/ExitStatus.h"
#include "read/DumpListing.h"
#include "read/PipelineListing.h"
#include "write/Console.h"

namespace orvpcm {

// Lists the dump files of the given directories as a table or as JSON. run() gathers the files of
// every directory into one list, in the order given, groups them by stream when --pipeline is set,
// and picks the formatter from the two flags. Errors are collected along the way, so a directory
// that reports one does not keep the others from being listed.
ListCommand::ListCommand(CLI::App& app)
    : Command(app, "ls",
              "List the dump files of dump directories (the top level, rec_<n>/ and "
              "apcall_<n>/), one row each") {
    mCommand->add_option("DIR", mDirectories, "Dump directories or files (default: .)");
    mCommand->add_flag("--json", mJson, "Print a JSON array instead of a table");
    mCommand->add_flag("--pipeline", mPipeline,
                       "Group the dumps of each stream, in pipeline order (proxy, track, "
                       "resampler, effects, thread, hal)");
    mStream.addTo(mCommand);
}

int ListCommand::run() const {
    const Overrides overrides = mStream.overrides();
    std::vector<std::string> errors;
    std::vector<ListedFile> files;
    for (const std::string& directory : mDirectories) {
        std::vector<ListedFile> found = listDumpFiles(directory, overrides, errors);
        files.insert(files.end(), found.begin(), found.end());
    }
    std::string text;
    if (mPipeline) {
        const std::vector<StreamDumps> streams = groupByStream(files);
        text = mJson ? formatPipelineJson(streams) : formatPipelineTable(streams);
    } else {
        text = mJson ? formatListingJson(files) : formatListingTable(files);
    }
    // The listing goes out first, even when some directories reported errors; a single error is
    // still enough for a failing exit status.
    fputs(text.c_str(), stdout);
    for (const std::string& error : errors) printError(error);
    return errors.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace orvpcm
