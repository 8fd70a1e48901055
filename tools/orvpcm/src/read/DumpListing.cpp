// Walking dump directories and printing what they hold.

#include "read/DumpListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Json.h"
#include "base/PrintableText.h"
#include "read/InputPath.h"

namespace orvpcm {

namespace {

// Walks a dump directory one level deep and renders the files found as a table or as JSON.
// listDumpFiles() has readListing() sort the directory's entries into a Listing, lets addFiles()
// inspect its dump files, then does the same for each numbered subdirectory. A marker file in a
// record or AP-call directory supplies the start time for all dumps beside it. Errors go as text
// into a shared list and cost only the entry concerned. The formatters work from the finished
// ListedFile values and do no file access.
struct Listing {
    std::vector<std::string> dumpFiles;
    std::vector<std::string> markers;
    // The number comes first in the pair so that sorting is numeric: rec_2 comes before rec_10,
    // which a sort by name would reverse.
    std::vector<std::pair<long long, std::string>> recordDirs;
    std::vector<std::pair<long long, std::string>> apCallDirs;
};

// The <n> of "rec_<n>" or "apcall_<n>": a signed decimal as "%d" prints it.
std::optional<long long> dumpNumber(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string digits = name.substr(prefix.size());
    // first is the index of the first digit, 1 after a minus sign, so the checks below treat "-3"
    // and "3" alike.
    size_t first = !digits.empty() && digits[0] == '-' ? 1 : 0;
    // One to ten digits are allowed, which also keeps std::stoll() below from overflowing and
    // throwing.
    if (digits.size() == first || digits.size() > first + 10) return std::nullopt;
    // A lone "0" passes, while "007" does not, so "rec_007" is no record directory.
    if (digits.size() > first + 1 && digits[first] == '0') return std::nullopt;
    // std::stoll() stops quietly at the first non-digit, so "12abc" has to be refused here.
    for (size_t i = first; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    }
    return std::stoll(digits);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    // The current directory adds no prefix, so its files are listed as "a.pcm" rather than
    // "./a.pcm".
    if (directory.empty() || directory == ".") return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Reads the entries of @p directory, whose last @p linkFreeTail names a walk found, without
// following any link among them: a link in a dump directory is reported and left out.
bool readListing(const std::string& directory, unsigned linkFreeTail, Listing& listing,
                 std::vector<std::string>& errors) {
    // Declared outside the try block because the reading loop after it needs the handle.
    DIR* handle = nullptr;
    try {
        struct stat status;
        UniqueFd opened = openInputPath(directory.empty() ? "." : directory, InputKind::Directory,
                                        linkFreeTail, status);
        handle = fdopendir(opened.get());
        if (handle == nullptr) throw ToolError(directory + ": " + std::strerror(errno));
        // A successful fdopendir() hands the descriptor to the DIR stream, and closedir() closes
        // it. Releasing it any earlier would leak it when fdopendir() fails; not releasing it
        // would close it twice.
        opened.release();
    } catch (const ToolError& error) {
        errors.push_back(error.what());
        return false;
    }
    while (struct dirent* entry = readdir(handle)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        // Looking the name up relative to the open directory keeps the result tied to that
        // directory even if its path changes. AT_SYMLINK_NOFOLLOW describes a link itself, which
        // the link test below depends on. An entry that has vanished since readdir() is skipped
        // without an error.
        if (fstatat(dirfd(handle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool dumpLike =
                endsWith(name, ".pcm") || dumpNumber(name, "rec_") || dumpNumber(name, "apcall_");
        // Only links that look like a dump or a dump directory are reported. Other links match no
        // branch below, since a link is neither a regular file nor a directory here, and are
        // passed over silently.
        if (S_ISLNK(status.st_mode) && dumpLike) {
            errors.push_back(joinPath(directory, name) +
                             ": a symbolic link; a directory walk follows none");
        } else if (S_ISREG(status.st_mode) && endsWith(name, ".pcm")) {
            listing.dumpFiles.push_back(name);
        } else if (S_ISREG(status.st_mode) && markerStartTime(name)) {
            listing.markers.push_back(name);
        } else if (S_ISDIR(status.st_mode)) {
            if (auto number = dumpNumber(name, "rec_"))
                listing.recordDirs.emplace_back(*number, name);
            if (auto number = dumpNumber(name, "apcall_"))
                listing.apCallDirs.emplace_back(*number, name);
        }
    }
    closedir(handle);
    // readdir() gives no useful order. Sorting makes the output repeatable, and startOf() relies
    // on the markers being sorted.
    std::sort(listing.dumpFiles.begin(), listing.dumpFiles.end());
    std::sort(listing.markers.begin(), listing.markers.end());
    std::sort(listing.recordDirs.begin(), listing.recordDirs.end());
    std::sort(listing.apCallDirs.begin(), listing.apCallDirs.end());
    return true;
}

// The files of @p listing, whose directory's last @p linkFreeTail names a walk found.
void addFiles(const std::string& directory, unsigned linkFreeTail, const Listing& listing,
              const std::optional<std::string>& startTime, const Overrides& overrides,
              std::vector<ListedFile>& files, std::vector<std::string>& errors) {
    for (const std::string& name : listing.dumpFiles) {
        try {
            files.push_back(
                    {directory, startTime,
                     inspectDumpFile(joinPath(directory, name), overrides, linkFreeTail + 1)});
        } catch (const ToolError& error) {
            // One file that cannot be inspected does not stop the rest of the directory.
            errors.push_back(error.what());
        }
    }
}

// The newest marker: a restart in the same directory deletes the older ones anyway.
std::optional<std::string> startOf(const Listing& listing) {
    if (listing.markers.empty()) return std::nullopt;
    // Marker names are fixed in width and run from year to second, so the last one in name order
    // is the latest in time. readListing() admits only names that markerStartTime() accepts, so
    // this yields a value.
    return markerStartTime(listing.markers.back());
}

// Trailing slashes are removed first: "dumps/rec_3/" gives "rec_3", without which the directory
// would not be recognised as a record directory. "/" gives an empty name.
std::string baseOfPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string displayDirectory(const std::string& directory) {
    return directory.empty() ? "." : directory;
}

std::string labelText(const Descriptor& descriptor) {
    // Keeps two cases apart: "-" means the name has no label, a pair of quotes means it has an
    // empty one.
    if (!descriptor.label) return "-";
    return descriptor.label->empty() ? "\"\"" : *descriptor.label;
}

}  // namespace

std::optional<std::string> markerStartTime(const std::string& fileName) {
    // timestamp_YYYY-MM-DD-hh-mm-ss.log
    static const std::string kPattern = "timestamp_dddd-dd-dd-dd-dd-dd.log";
    if (fileName.size() != kPattern.size()) return std::nullopt;
    for (size_t i = 0; i < kPattern.size(); ++i) {
        const bool digit = fileName[i] >= '0' && fileName[i] <= '9';
        // A 'd' in the pattern stands for a digit, and other characters must match exactly; the
        // fixed text has no 'd' of its own. Only the shape is checked, so a month of 99 passes.
        if (kPattern[i] == 'd' ? !digit : fileName[i] != kPattern[i]) return std::nullopt;
    }
    // "timestamp_" takes 10 characters, the date the next 10, a dash sits at index 20, and the
    // time fills the 8 from index 21.
    std::string date = fileName.substr(10, 10);
    std::string time = fileName.substr(21, 8);
    std::replace(time.begin(), time.end(), '-', ':');
    return date + " " + time;
}

std::vector<ListedFile> listDumpFiles(const std::string& directory, const Overrides& overrides,
                                      std::vector<std::string>& errors) {
    std::vector<ListedFile> files;
    struct stat status;
    try {
        // Opened just to fill status, which tells a file from a directory. A path given by the
        // caller has no names found by a walk, hence the 0.
        openInputPath(directory, InputKind::Any, 0, status);
    } catch (const ToolError& error) {
        errors.push_back(error.what());
        return files;
    }
    if (!S_ISDIR(status.st_mode)) {
        size_t slash = directory.rfind('/');
        std::string parent = slash == std::string::npos ? "" : directory.substr(0, slash);
        try {
            files.push_back({parent, std::nullopt, inspectDumpFile(directory, overrides)});
        } catch (const ToolError& error) {
            errors.push_back(error.what());
        }
        return files;
    }
    Listing top;
    if (!readListing(directory, 0, top, errors)) return files;
    const std::string name = baseOfPath(directory);
    // Only a record or AP-call directory passes its marker on to its own files; in any other top
    // directory a marker is ignored and the start stays unknown.
    const bool isDumpSubdir = dumpNumber(name, "rec_") || dumpNumber(name, "apcall_");
    const std::string shown = directory == "." ? "" : directory;
    addFiles(shown, 0, top, isDumpSubdir ? startOf(top) : std::nullopt, overrides, files, errors);
    for (const auto* group : {&top.recordDirs, &top.apCallDirs}) {
        for (const auto& entry : *group) {
            const std::string subdir = joinPath(shown, entry.second);
            Listing inner;
            // The subdirectory's name came from the walk, so it may not have turned into a link in
            // the meantime. Directories found inside it are collected in inner but not entered.
            if (readListing(subdir, 1, inner, errors)) {
                addFiles(subdir, 1, inner, startOf(inner), overrides, files, errors);
            }
        }
    }
    return files;
}

std::string formatListingTable(const std::vector<ListedFile>& files) {
    std::vector<std::vector<std::string>> rows;
    // The header is an ordinary row, so it counts towards the column widths. Its 11 cells, the
    // cells of each file row and rightAligned must stay in the same order and number.
    rows.push_back({"DIR", "START", "USE", "POINT", "LABEL", "RATE", "ENCODING", "CH", "SIZE",
                    "DURATION", "FILE"});
    for (const ListedFile& listed : files) {
        const DumpFile& file = listed.file;
        const Descriptor& stream = file.stream;
        std::string size = std::to_string(file.sizeBytes);
        // A partial frame shows beside the size: 1003 bytes of 4-byte frames appear as "1003
        // (+3)".
        if (file.trailingBytes() != 0) size += " (+" + std::to_string(file.trailingBytes()) + ")";
        // Names come from the file system: escaped for the terminal.
        rows.push_back({printable(displayDirectory(listed.directory)),
                        listed.startTime.value_or("-"), stream.use ? kUseNames[*stream.use] : "-",
                        stream.point ? kPointNames[*stream.point] : "-",
                        printable(labelText(stream)),
                        stream.sampleRateHz > 0 ? std::to_string(stream.sampleRateHz) : "-",
                        stream.encoding == Encoding::Unknown
                                ? "-"
                                : encodingText(stream.encoding, stream.formatCode),
                        stream.channelCount > 0 ? std::to_string(stream.channelCount) : "-", size,
                        durationText(file), printable(fileNameOf(file.path))});
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    // Numbers line up on the right, text on the left.
    const std::vector<bool> rightAligned = {false, false, false, false, false, true,
                                            false, true,  true,  true,  false};
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            // The subtraction cannot wrap, because each width is the maximum over all rows.
            std::string padding(widths[i] - row[i].size(), ' ');
            if (i > 0) line += "  ";
            line += rightAligned[i] ? padding + row[i] : row[i] + padding;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string formatListingJson(const std::vector<ListedFile>& files) {
    std::string out = "[\n";
    for (size_t i = 0; i < files.size(); ++i) {
        const DumpFile& file = files[i].file;
        const Descriptor& stream = file.stream;
        // Zero or less means unknown for both the rate and the channel count.
        auto number = [](int64_t value) {
            return value > 0 ? std::to_string(value) : std::string("null");
        };
        std::string startTime = "null";
        if (files[i].startTime) {
            std::string iso = *files[i].startTime;
            // Index 10 is the space between date and time that markerStartTime() puts there; 'T'
            // gives the ISO 8601 form.
            iso[10] = 'T';
            startTime = jsonQuoted(iso);
        }
        std::string duration = "null";
        if (std::optional<double> seconds = file.durationSeconds()) {
            char text[40];
            snprintf(text, sizeof(text), "%.6f", *seconds);
            duration = text;
        }
        const std::string token = encodingToken(stream.encoding, stream.formatCode);
        out += "{\"path\": " + jsonName(file.path) +
               ", \"directory\": " + jsonName(displayDirectory(files[i].directory)) +
               ", \"start\": " + startTime +
               ", \"use\": " + (stream.use ? jsonQuoted(kUseNames[*stream.use]) : "null") +
               ", \"point\": " + (stream.point ? jsonQuoted(kPointNames[*stream.point]) : "null") +
               ", \"label\": " + (stream.label ? jsonName(*stream.label) : "null") +
               ", \"rate\": " + number(stream.sampleRateHz) +
               ", \"encoding\": " + (token.empty() ? "null" : jsonQuoted(token)) +
               ", \"channels\": " + number(stream.channelCount) +
               ", \"size\": " + std::to_string(file.sizeBytes) +
               ", \"frames\": " + (file.frameBytes() ? std::to_string(file.frameCount()) : "null") +
               ", \"duration\": " + duration +
               ", \"partial_frame_bytes\": " + std::to_string(file.trailingBytes()) + "}";
        // JSON allows no comma after the last element. An empty list still gives a valid array.
        out += i + 1 < files.size() ? ",\n" : "\n";
    }
    return out + "]\n";
}

}  // namespace orvpcm
