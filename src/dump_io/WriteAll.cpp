// Writing a whole run of bytes to a descriptor.

#include "dump_io/WriteAll.h"

#include <errno.h>
#include <stdint.h>
#include <unistd.h>

namespace android {
namespace dump {

size_t writeAll(int fd, const void* data, size_t bytes) {
    const uint8_t* next = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t wrote = write(fd, next + done, bytes - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    return done;
}

}  // namespace dump
}  // namespace android
