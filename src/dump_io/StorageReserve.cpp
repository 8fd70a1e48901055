// The storage reserve of the dump file system.

#include "dump_io/StorageReserve.h"

#include <sys/statvfs.h>

namespace android {
namespace dump {

namespace {

// Compares the space free to unprivileged writers with a reserve that grows with the file system
// until the cap, reached at about 10 GiB.
constexpr uint64_t kReserveCapBytes = 512ull << 20;
constexpr uint64_t kReservePercent = 5;

}  // namespace

uint64_t storageReserveBytes(uint64_t fileSystemBytes) {
    // Dividing first keeps the product from overflowing; the share rounds down, so 199 bytes give
    // 5.
    const uint64_t share = fileSystemBytes / 100 * kReservePercent;
    return share < kReserveCapBytes ? share : kReserveCapBytes;
}

StorageState storageOf(int fd) {
    StorageState state;
    struct statvfs fs;
    // A zero block count also returns the defaults, which read as not below the reserve.
    if (fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0) return state;
    // statvfs counts blocks in f_frsize units, with f_bsize standing in when that is zero.
    const uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    state.freeBytes = static_cast<uint64_t>(fs.f_bavail) * unit;
    state.reserveBytes = storageReserveBytes(static_cast<uint64_t>(fs.f_blocks) * unit);
    state.belowReserve = state.freeBytes < state.reserveBytes;
    return state;
}

}  // namespace dump
}  // namespace android
