// The dump files of dump directories, with their record and AP-call subdirectories.
#ifndef ORV_ORVPCM_DUMPLISTING_H
#define ORV_ORVPCM_DUMPLISTING_H

#include <optional>
#include <string>
#include <vector>

#include "read/DumpFile.h"

namespace orvpcm {

/** One dump file found by listDumpFiles(). */
struct ListedFile {
    std::string directory; /**< the directory it is in, as given plus subdirectory */
    /** Start of its record or AP-call dump, "YYYY-MM-DD hh:mm:ss" local time, from the marker. */
    std::optional<std::string> startTime;
    DumpFile file;
};

/**
 * Every "*.pcm" file of @p directory and of its rec_<n>/ and apcall_<n>/ subdirectories, in that
 * order (subdirectories by number, files by name). When @p directory is itself a record or
 * AP-call directory its marker gives the start time. A path naming a file lists that file.
 * Unreadable entries are appended to @p errors and left out.
 */
std::vector<ListedFile> listDumpFiles(const std::string& directory, const Overrides& overrides,
                                      std::vector<std::string>& errors);

/** A table with a header line and one row per file, each under the name it has on disk; unknown
 * values show as "-". */
std::string formatListingTable(const std::vector<ListedFile>& files);

/** A JSON array of one object per file (unknown values null), one object per line; names as
 * jsonName() writes them, so that any name can be restored. */
std::string formatListingJson(const std::vector<ListedFile>& files);

/** "2019-03-07 14:05:09" from the name "timestamp_2019-03-07-14-05-09.log"; nullopt else. */
std::optional<std::string> markerStartTime(const std::string& fileName);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_DUMPLISTING_H
