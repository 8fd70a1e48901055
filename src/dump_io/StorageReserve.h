/*
 * The storage reserve: dumps left switched on must never fill the device's data partition, which
 * the audio process and the rest of the system need. Below the reserve no dump file is opened and
 * open streams drop their buffers, until space returns.
 */
#ifndef ORV_DUMP_IO_STORAGERESERVE_H
#define ORV_DUMP_IO_STORAGERESERVE_H

#include <stdint.h>

namespace android {
namespace dump {

/** The reserve: 5% of the file system, at most 512 MiB. */
uint64_t storageReserveBytes(uint64_t fileSystemBytes);

struct StorageState {
    bool belowReserve = false;
    uint64_t freeBytes = 0; /**< free for an unprivileged writer (root's share not counted) */
    uint64_t reserveBytes = 0;
};

/** The state of the file system that @p fd lies on; a file system that cannot be asked counts as
 * having room. One fstatvfs(2). */
StorageState storageOf(int fd);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_STORAGERESERVE_H
