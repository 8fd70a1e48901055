// Host call stack: glibc's backtrace, names from the dynamic symbol tables, demangled.

#define LOG_TAG "CallStack"

#include <utils/CallStack.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <stdlib.h>

#include <log/log.h>

namespace android {

namespace {

constexpr int kMaxFrames = 64;

void logFrame(const char* tag, int index, void* pc) {
    Dl_info info = {};
    if (dladdr(pc, &info) == 0 || info.dli_sname == nullptr) {
        __android_log_print(ANDROID_LOG_DEBUG, tag, "#%02d pc %p  %s", index, pc,
                            info.dli_fname != nullptr ? info.dli_fname : "<unknown>");
        return;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const char* name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
    __android_log_print(
            ANDROID_LOG_DEBUG, tag, "#%02d pc %p  %s (%s+%zu)", index, pc,
            info.dli_fname != nullptr ? info.dli_fname : "<unknown>", name,
            static_cast<size_t>(static_cast<char*>(pc) - static_cast<char*>(info.dli_saddr)));
    free(demangled);
}

}  // namespace

CallStack::CallStack() {}

CallStack::CallStack(const char* logtag, int32_t ignoreDepth) {
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    // Depth 0 is this constructor, so a depth of 1 starts the log at the function that made us.
    // Frame 0 of backtrace() is normally this constructor, but an interposed backtrace (as the
    // sanitizer runtimes have) adds frames of its own: find our frame by the caller's address.
    void* caller = __builtin_extract_return_addr(__builtin_return_address(0));
    int self = 0;
    for (int i = 1; i < count; ++i) {
        if (frames[i] == caller) {
            self = i - 1;
            break;
        }
    }
    int first = self + (ignoreDepth > 0 ? ignoreDepth : 0);
    for (int i = first; i < count; ++i) logFrame(logtag, i - first, frames[i]);
}

CallStack::~CallStack() {}

}  // namespace android
