// The log sink on the host stand-in: its logger takes one message struct, and it drops nothing.

#include "SystemLog.h"

#include <atomic>

#include <log/log.h>

namespace orv_test {

namespace {

std::atomic<LogSink> gSink{nullptr};

void forwardLine(const struct __android_log_message* message) {
    if (LogSink sink = gSink.load()) sink(message->priority, message->tag, message->message);
}

}  // namespace

void setLogSink(LogSink sink) {
    gSink.store(sink);
    __android_log_set_logger(sink != nullptr ? forwardLine : nullptr);
}

}  // namespace orv_test
