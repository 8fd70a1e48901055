// Publishing finished output files.

#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DumpFile.h"

namespace orvpcm {

namespace {

// Puts a finished file under its final name in one step, so readers of that name don't meet a
// half-written one. checkOutputPath rejects an unusable target early, temporaryPathFor names the
// file to write meanwhile, and publishOutput moves it into place or removes it on failure.
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void checkOutputPath(const std::string& path, bool force) {
    struct stat status;
    // lstat does not follow links, so even a dangling symbolic link counts as existing.
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) throw ToolError(path + ": is a directory");
        if (!force) throw ToolError(path + ": exists; give --force to replace it");
        return;
    }
    const std::string directory = directoryOf(path);
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw ToolError(path + ": no directory " + directory);
    }
    if (access(directory.c_str(), W_OK) != 0) {
        throw ToolError(path + ": cannot write into " + directory + ": " + std::strerror(errno));
    }
}

std::string temporaryPathFor(const std::string& finalPath) {
    // Staying in the target's directory matters: rename and link cannot cross file systems.
    return finalPath + ".orvpcm-" + std::to_string(getpid()) + ".tmp";
}

void publishOutput(const std::string& temporaryPath, const std::string& finalPath, bool force) {
    int result = 0;
    int error = 0;
    if (force) {
        result = rename(temporaryPath.c_str(), finalPath.c_str());
        error = errno;
    } else {
        // link() refuses an existing target, so a file made since the check stays as it is.
        result = link(temporaryPath.c_str(), finalPath.c_str());
        // Saved before unlink, which may change errno.
        error = errno;
        // After a successful link the data lives on under finalPath; only the extra name goes.
        unlink(temporaryPath.c_str());
    }
    if (result != 0) {
        unlink(temporaryPath.c_str());
        if (error == EEXIST) throw ToolError(finalPath + ": exists; give --force to replace it");
        throw ToolError(finalPath + ": " + std::strerror(error));
    }
}

}  // namespace orvpcm
