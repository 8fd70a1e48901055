// The file system under a benchmark's dump files.

#include "DumpFileSystem.h"

#include <errno.h>
#include <limits.h>
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statfs.h>

namespace orvbench {
namespace {

// The file systems a dump root is likely to be on, by the magic number statfs() gives.
struct FileSystemMagic {
    unsigned long magic;
    const char* name;
};
constexpr FileSystemMagic kFileSystems[] = {
        {0xEF53, "ext4"},          {0x58465342, "xfs"},   {0x9123683E, "btrfs"},
        {0xF2F52010, "f2fs"},      {0x01021994, "tmpfs"}, {0x858458F6, "ramfs"},
        {0x794C7630, "overlayfs"}, {0x6969, "nfs"},
};

const char* fileSystemName(const struct statfs& fs) {
    for (const FileSystemMagic& known : kFileSystems) {
        // The type of f_type differs between architectures and can be signed; the cast makes a
        // magic number with its top bit set compare equal to the table's.
        if (static_cast<unsigned long>(fs.f_type) == known.magic) return known.name;
    }
    return nullptr;
}

}  // namespace

// The type comes from statfs() where the table knows it; the mount list supplies the options, and
// the type's name for the rest.
std::string describeFileSystem(const std::string& path) {
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) return std::string("unknown (") + strerror(errno) + ")";
    char resolved[PATH_MAX];
    // The mount list holds resolved directories, so symbolic links must be followed before
    // prefixes are compared. If that fails, the path is used as given.
    const std::string real = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    std::string type;
    std::string options;
    size_t longest = 0;
    if (FILE* mounts = setmntent("/proc/self/mounts", "r")) {
        while (const mntent* mount = getmntent(mounts)) {
            const std::string dir = mount->mnt_dir;
            // The slash test stops a mount at "/data" from claiming "/database"; the root is let
            // through separately because its own slash is already part of the prefix.
            const bool holds = real == dir || dir == "/" ||
                               (real.compare(0, dir.size(), dir) == 0 && real[dir.size()] == '/');
            // The longest matching directory is the innermost mount. On equal length the later
            // entry wins, which is the one mounted over the earlier.
            if (holds && dir.size() >= longest) {
                longest = dir.size();
                type = mount->mnt_type;
                options = mount->mnt_opts;
            }
        }
        endmntent(mounts);
    }
    const char* name = fileSystemName(fs);
    std::string text = name != nullptr ? name : (type.empty() ? "unknown" : type);
    if (!options.empty()) text += " (" + options + ")";
    return text;
}

bool isMemoryFileSystem(const std::string& path) {
    struct statfs fs;
    // A path that cannot be examined counts as not being in memory.
    if (statfs(path.c_str(), &fs) != 0) return false;
    const char* name = fileSystemName(fs);
    return name != nullptr && (strcmp(name, "tmpfs") == 0 || strcmp(name, "ramfs") == 0);
}

}  // namespace orvbench
