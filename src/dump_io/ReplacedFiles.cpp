// Old dump files set aside for a later unlink.

#include "dump_io/ReplacedFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "dump_io/DumpTree.h"
#include "dump_io/TreeLock.h"

namespace android {
namespace dump {

namespace {

// Set-aside files waiting; beyond this many, a large file is unlinked at once.
constexpr int kMaxReplaced = 16;

struct Replaced {
    int dirFd;  // a duplicate of the directory it lies in
    char name[NAME_MAX + 1];
};

// Guarded by the tree lock; the count is read lock-free by unlinkReplacedFiles().
Replaced gReplaced[kMaxReplaced];
std::atomic<int> gReplacedCount{0};
}  // namespace

bool keepForLaterUnlink(int dirFd, const char* asideName, const struct stat& seen) {
    const int count = gReplacedCount.load(std::memory_order_relaxed);
    if (!S_ISREG(seen.st_mode) || seen.st_size < kSetAsideBytes || count >= kMaxReplaced) {
        return false;
    }
    Replaced& slot = gReplaced[count];
    const int length = snprintf(slot.name, sizeof(slot.name), "%s", asideName);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(slot.name)) return false;
    slot.dirFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (slot.dirFd < 0) return false;
    gReplacedCount.store(count + 1, std::memory_order_release);
    return true;
}

void unlinkReplacedFiles() {
    if (gReplacedCount.load(std::memory_order_acquire) == 0) return;
    const TreeHold tree(nullptr);
    const int count = gReplacedCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        // Whatever is at the name now goes: it is a name of the library's own.
        unlinkat(gReplaced[i].dirFd, gReplaced[i].name, 0);
        closeQuietly(gReplaced[i].dirFd);
    }
    gReplacedCount.store(0, std::memory_order_relaxed);
}

}  // namespace dump
}  // namespace android
