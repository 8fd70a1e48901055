// Names, limits and the storage reserve of new dump files.

#include "dump_io/StreamOpening.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dump_io/StorageReserve.h"
#include "dump_io/StreamLife.h"

namespace android {
namespace dump {

namespace {

// Descriptors always left to the host process: a quarter of its limit, at least this many.
constexpr rlim_t kMinSpareDescriptors = 32;

// Descriptors this process has open, from the entries of /proc/self/fd (its own listing's
// descriptor not counted); -1 when that cannot be read.
long openDescriptorCount() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return -1;
    long count = 0;
    while (const struct dirent* found = readdir(listing)) {
        if (found->d_name[0] != '.') ++count;
    }
    closedir(listing);
    return count > 0 ? count - 1 : count;
}

// Without /proc: the kernel hands out the lowest free descriptor, so every one below the next it
// would hand out is in use (those above it, past a hole, are not seen). Probed with a duplicate
// of @p anyFd, which is closed again at once; -1 when no descriptor is free.
long descriptorsBelowLowestFree(int anyFd) {
    const int fd = fcntl(anyFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    close(fd);
    return fd;
}

// True when a new file still leaves the host its reserve of free descriptors: those it has open
// are counted wherever they lie in its table, holes included.
bool leavesDescriptorsToSpare(int anyFd) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    long openCount = openDescriptorCount();
    if (openCount < 0) openCount = descriptorsBelowLowestFree(anyFd);
    if (openCount < 0) return false;
    rlim_t spare = limit.rlim_cur / 4;
    if (spare < kMinSpareDescriptors) spare = kMinSpareDescriptors;
    const rlim_t used = static_cast<rlim_t>(openCount) + 1;  // with the new file
    return used <= limit.rlim_cur && limit.rlim_cur - used >= spare;
}

}  // namespace

String8 dumpFileName(NameView name) {
    String8 fileName(name.text, name.length);
    fileName.append(".pcm", 4);
    return fileName;
}

String8 joinPath(const char* dir, const String8& fileName) {
    String8 path(dir);
    path.append("/", 1);
    path.append(fileName);
    return path;
}

bool createDumpFile(int dirFd, const char* fileName, NewDumpFile* file) {
    if (openDumpFileCount() >= ORV_MAX_OPEN_DUMP_FILES) {
        errno = EMFILE;
        return false;
    }
    if (dirFd >= 0 && !leavesDescriptorsToSpare(dirFd)) {
        errno = EMFILE;
        return false;
    }
    const int fd = createFreshFileAt(dirFd, fileName, kDumpFileMode);
    if (fd < 0) return false;
    file->fd = fd;
    file->dir = dirKeyOf(dirFd);
    file->identity = dirKeyOf(fd);
    return true;
}

bool roomForNewFile(int dirFd, const String8& fileName, const StreamWords& words, const void* owner,
                    std::atomic<bool>& logged) {
    if (dirFd < 0) return true;
    const StorageState state = storageOf(dirFd);
    setStorageBudget(state.freeBytes, state.reserveBytes);
    if (!state.belowReserve) {
        logged.store(false, std::memory_order_relaxed);
        return true;
    }
    if (!logged.exchange(true, std::memory_order_relaxed)) {
        words.storageLow(fileName.string(), state.freeBytes, state.reserveBytes, owner);
    }
    return false;
}

}  // namespace dump
}  // namespace android
