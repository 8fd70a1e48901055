/* Host stand-in for the platform's android::CallStack. */
#ifndef ORV_PLATFORM_UTILS_CALLSTACK_H
#define ORV_PLATFORM_UTILS_CALLSTACK_H

#include <stdint.h>

namespace android {

class __attribute__((visibility("default"))) CallStack {
  public:
    CallStack();
    /** Captures the calling thread's stack, leaves out @p ignoreDepth innermost frames and logs
     * one DEBUG line per frame under @p logtag. */
    CallStack(const char* logtag, int32_t ignoreDepth = 1);
    ~CallStack();
};

}  // namespace android

#endif /* ORV_PLATFORM_UTILS_CALLSTACK_H */
