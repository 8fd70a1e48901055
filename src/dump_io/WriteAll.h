// Writing a whole run of bytes to a descriptor, through short writes and interruptions.
#ifndef ORV_DUMP_IO_WRITEALL_H
#define ORV_DUMP_IO_WRITEALL_H

#include <stddef.h>

namespace android {
namespace dump {

/**
 * Writes @p bytes bytes at @p data to @p fd, going on after a short write and after EINTR; stops
 * at the first write that fails or writes nothing. Returns the bytes that reached the file (all
 * of them on success), with errno from the failed write otherwise. No lock, no heap; blocks as
 * write(2) does.
 */
size_t writeAll(int fd, const void* data, size_t bytes);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_WRITEALL_H
