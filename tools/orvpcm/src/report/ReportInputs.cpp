// Walking the report's inputs: dumps through the listing, and everything else beside them.

#include "report/ReportInputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvpcm {

namespace {

// Entries read from one directory at most: a directory anyone can fill is walked in bounded
// time.
constexpr size_t kMaxEntriesPerDirectory = 100000;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory == ".") return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// "rec_<n>" or "apcall_<n>", as the listing walks them.
bool isDumpSubdirectory(const std::string& name) {
    for (const std::string prefix : {"rec_", "apcall_"}) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size());
        if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);
        if (digits.empty() || digits.size() > 10) return false;
        return std::all_of(digits.begin(), digits.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

// A report is made to be passed on: a link that anyone may plant in a dump directory would put
// the bytes of the file it names, any file the user may read, into the page.
constexpr const char* kLinkReason = "a symbolic link; a report does not follow links it finds";
// How the listing of a directory words a link it passed over.
constexpr const char* kListingLinkReason = ": a symbolic link; a directory walk follows none";

// Whether the entry at @p file's path is, without following a link, the regular file that was
// inspected there.
bool isListedFileItself(const DumpFile& file) {
    struct stat status;
    return lstat(file.path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           static_cast<uint64_t>(status.st_dev) == file.device &&
           static_cast<uint64_t>(status.st_ino) == file.inode;
}

// Whether @p path is a symbolic link itself.
bool isLink(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

class Walker {
  public:
    explicit Walker(ReportInputs& found) : mFound(found) {}

    void skip(std::string path, std::string reason) {
        if (mFound.skipped.size() >= kMaxListedEntries) {
            ++mFound.unlistedEntries;
            return;
        }
        mFound.skipped.push_back({std::move(path), std::move(reason)});
    }

    // Notes what a dump directory holds besides its dumps; returns its dump subdirectories.
    std::vector<std::string> walk(const std::string& directory, bool top) {
        std::vector<std::string> subdirectories;
        DIR* handle = opendir(directory.c_str());
        if (handle == nullptr) return subdirectories;  // the listing has said why
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(handle)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (names.size() >= kMaxEntriesPerDirectory) {
                skip(directory, "more than " + std::to_string(kMaxEntriesPerDirectory) +
                                        " entries; the rest were not looked at");
                break;
            }
            names.push_back(name);
        }
        closedir(handle);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = joinPath(directory, name);
            struct stat status;
            if (lstat(path.c_str(), &status) != 0) {
                skip(path, std::strerror(errno));
                continue;
            }
            if (S_ISLNK(status.st_mode)) {
                skip(path, kLinkReason);
                continue;
            }
            const bool regular = S_ISREG(status.st_mode);
            if (regular && endsWith(name, ".pcm")) continue;  // a dump: listed
            if (regular && markerStartTime(name)) {
                mFound.markers.push_back({directory, *markerStartTime(name)});
            } else if (regular && endsWith(name, ".logs")) {
                mFound.audioLogs.push_back({path, true});
            } else if (S_ISDIR(status.st_mode) && top && isDumpSubdirectory(name)) {
                subdirectories.push_back(path);
            } else if (regular) {
                skip(path, "not a dump file (no .pcm name)");
            } else if (endsWith(name, ".pcm")) {
                skip(path, std::string("named like a dump but ") + kindOf(status.st_mode));
            } else {
                skip(path, std::string("not a dump file (") + kindOf(status.st_mode) + ")");
            }
        }
        return subdirectories;
    }

  private:
    ReportInputs& mFound;
};

}  // namespace

ReportInputs gatherReportInputs(const std::vector<std::string>& inputs,
                                const Overrides& overrides) {
    ReportInputs found;
    Walker walker(found);
    for (const std::string& input : inputs) {
        struct stat status;
        if (stat(input.c_str(), &status) != 0) {
            throw ToolError(input + ": " + std::strerror(errno));
        }
        if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) {
            throw ToolError(input + ": not a regular file or directory");
        }
        if (S_ISREG(status.st_mode) && endsWith(input, ".logs")) {
            found.audioLogs.push_back({input, false});
            continue;
        }
        std::vector<std::string> errors;
        std::vector<ListedFile> dumps = listDumpFiles(input, overrides, errors);
        const std::string shown = input == "." ? "" : input;
        for (ListedFile& dump : dumps) {
            // What the user named is read as named; below a directory, a dump must be the very
            // file that was listed, no link (the walk lists links): the listing followed links,
            // and every later open checks the file against what the listing saw.
            const bool linked =
                    isLink(dump.file.path) || (dump.directory != shown && isLink(dump.directory));
            if (S_ISDIR(status.st_mode) && (linked || !isListedFileItself(dump.file))) {
                if (!linked) walker.skip(dump.file.path, "replaced while it was listed; not read");
                continue;
            }
            found.dumps.push_back(std::move(dump));
        }
        for (std::string& error : errors) {
            // The walk below lists each link it finds, in the report's own words.
            if (S_ISDIR(status.st_mode) && endsWith(error, kListingLinkReason)) continue;
            walker.skip("", std::move(error));
        }
        if (!S_ISDIR(status.st_mode)) continue;
        // A record or AP-call directory given on its own keeps its markers too.
        for (const std::string& subdirectory : walker.walk(input, true)) {
            walker.walk(subdirectory, false);
        }
    }
    return found;
}

}  // namespace orvpcm
