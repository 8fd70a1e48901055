// What `orvpcm report` is given: the dumps of dump directories, the files beside them that are
// not dumps, their markers and the audio logs.
#ifndef ORV_ORVPCM_REPORTINPUTS_H
#define ORV_ORVPCM_REPORTINPUTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "read/DumpListing.h"

namespace orvpcm {

/** A file the report lists without reading it as a dump, and why. */
struct SkippedEntry {
    std::string path;   /**< as found; empty when the reason names it */
    std::string reason; /**< e.g. "not a dump file (no .pcm name)" */
};

/** A record or AP-call marker: its directory and the time it says. */
struct DumpMarker {
    std::string directory;
    std::string startTime; /**< "YYYY-MM-DD hh:mm:ss" */
};

/** An audio log to show. */
struct AudioLog {
    std::string path;
    bool foundBelow = false; /**< found in a directory: opened without following a link */
};

/** Everything found under the inputs. */
struct ReportInputs {
    std::vector<ListedFile> dumps; /**< as listDumpFiles() orders them, input by input */
    std::vector<SkippedEntry> skipped;
    std::vector<DumpMarker> markers;
    std::vector<AudioLog> audioLogs; /**< "*.logs" files */
    size_t unlistedEntries = 0;      /**< entries past kMaxListedEntries, counted only */
};

/** Entries the report names one by one, among those that are not dumps; more are counted. */
inline constexpr size_t kMaxListedEntries = 2000;

/**
 * Reads what @p inputs hold: a directory gives its dump files and those of its rec_<n>/ and
 * apcall_<n>/ subdirectories (listDumpFiles()), their markers, its "*.logs" audio logs, and every
 * other entry as skipped with the reason; a "*.logs" file is an audio log; any other file is read
 * as a dump. Symbolic links found in a directory (to files or to subdirectories) are skipped, not
 * followed: anyone may plant one in a dump directory, and the page would carry its target's
 * bytes. Entries that cannot be read are skipped with the error. Throws ToolError for an input
 * that is neither a directory nor a regular file, as the other commands refuse it. Reads
 * directories (each walk bounded), no file contents.
 */
ReportInputs gatherReportInputs(const std::vector<std::string>& inputs, const Overrides& overrides);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTINPUTS_H
