// The log sink on the platform's own liblog (Debian's packaging): its logger takes the line's
// data and its text apart, and lines below the minimum priority never reach it.

#include "SystemLog.h"

#include <atomic>

#include <android/log.h>

namespace orv_test {

namespace {

std::atomic<LogSink> gSink{nullptr};

void forwardLine(const struct __android_logger_data* data, const char* text) {
    if (LogSink sink = gSink.load()) sink(data->priority, data->tag, text);
}

}  // namespace

void setLogSink(LogSink sink) {
    gSink.store(sink);
    // Off a device the default minimum is INFO; the library logs at VERBOSE and DEBUG too.
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(sink != nullptr ? forwardLine : __android_log_stderr_logger);
}

}  // namespace orv_test
