/* Host stand-in for the platform's status codes. */
#ifndef ORV_PLATFORM_UTILS_ERRORS_H
#define ORV_PLATFORM_UTILS_ERRORS_H

#include <errno.h>
#include <stdint.h>

namespace android {

typedef int32_t status_t;

enum {
    OK = 0,
    NO_ERROR = 0,
    NO_MEMORY = -ENOMEM,
    BAD_VALUE = -EINVAL,
};

}  // namespace android

#endif /* ORV_PLATFORM_UTILS_ERRORS_H */
