// What a process has open and what lies on disk, seen from outside the library: the open file
// descriptors of this process (/proc/self/fd) and a walk of a directory tree that follows no
// link. Header-only and free of gtest, so that the fuzz target can use it as well as the stress,
// fault and hostile-input tests.
#ifndef ORV_TESTS_SUPPORT_FSPROBE_H
#define ORV_TESTS_SUPPORT_FSPROBE_H

#include <dirent.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace orv_probe {

/** One open descriptor of this process and what it points at (" (deleted)" kept). */
struct OpenFile {
    int fd;
    std::string target;
};

/** The descriptors of this process whose target starts with @p prefix. */
inline std::vector<OpenFile> openFilesUnder(const std::string& prefix) {
    std::vector<OpenFile> found;
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return found;
    const int listingFd = dirfd(listing);
    while (struct dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = atoi(entry->d_name);
        if (fd == listingFd) continue;
        char target[PATH_MAX + 32];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        if (length < 0) continue;
        target[length] = '\0';
        if (std::string(target).compare(0, prefix.size(), prefix) == 0) {
            found.push_back({fd, target});
        }
    }
    closedir(listing);
    return found;
}

/** One thing found on disk: its path, its type bits (S_IFREG, S_IFDIR, S_IFLNK, ...) and its
 * permission bits. */
struct TreeEntry {
    std::string path;
    mode_t type;
    int perms;
};

/** Everything below @p top (not @p top itself), depth first; links are reported, not
 * followed. */
inline void walkTree(const std::string& top, std::vector<TreeEntry>& out) {
    DIR* listing = opendir(top.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> subdirs;
    while (struct dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = top + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) continue;
        out.push_back({path, status.st_mode & S_IFMT, static_cast<int>(status.st_mode & 07777)});
        if (S_ISDIR(status.st_mode)) subdirs.push_back(path);
    }
    closedir(listing);
    for (const std::string& subdir : subdirs) walkTree(subdir, out);
}

inline std::vector<TreeEntry> walkTree(const std::string& top) {
    std::vector<TreeEntry> out;
    walkTree(top, out);
    return out;
}

/** True when @p path lies inside the directory @p dir (or is it). */
inline bool isWithin(const std::string& path, const std::string& dir) {
    return path.compare(0, dir.size(), dir) == 0 &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

/** Removes @p path and everything below it without following links; no shell. */
inline void removeTreeQuietly(const std::string& path) {
    nftw(
            path.c_str(),
            [](const char* each, const struct stat*, int, struct FTW*) {
                ::remove(each);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace orv_probe

#endif  // ORV_TESTS_SUPPORT_FSPROBE_H
