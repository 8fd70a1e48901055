/*
 * Walks /proc/self/fd and matches each descriptor's fstat() against one stat() of the path, which
 * follows links, so a link counts its target's descriptors.
 */
#include "ProcessFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv_test {

int openDescriptorCount(const std::string& path) {
    struct stat wanted;
    if (stat(path.c_str(), &wanted) != 0) return 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return 0;
    const int listingFd = dirfd(fds);
    int count = 0;
    while (struct dirent* entry = readdir(fds)) {
        char* end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        // Skips "." and "..", where strtol() finds no digits, and the descriptor opendir() holds
        // for this very scan.
        if (end == entry->d_name || *end != '\0' || fd == listingFd) continue;
        struct stat status;
        if (fstat(static_cast<int>(fd), &status) == 0 && status.st_dev == wanted.st_dev &&
            status.st_ino == wanted.st_ino) {
            ++count;
        }
    }
    closedir(fds);
    return count;
}

}  // namespace orv_test
