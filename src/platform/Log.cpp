// Host system log: logcat's brief format on standard error, or a sink set by a test.

#include <log/log.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

// Formats log messages and passes each one to a replaceable sink. A printf-style call is expanded
// into a stack buffer, wrapped in a message struct and handed to the function stored here, or to
// the standard error writer while this is null. The pointer is the only shared state and is
// atomic, so the sink can be changed while other threads log.
std::atomic<__android_logger_function> gLogger{nullptr};

char priorityLetter(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return 'V';
        case ANDROID_LOG_DEBUG:
            return 'D';
        case ANDROID_LOG_INFO:
            return 'I';
        case ANDROID_LOG_WARN:
            return 'W';
        case ANDROID_LOG_ERROR:
            return 'E';
        case ANDROID_LOG_FATAL:
            return 'F';
        default:
            return 'D';
    }
}

// Long enough for any message the library logs (paths of up to PATH_MAX); longer ones are cut.
constexpr size_t kMessageBytes = 4096 + 256;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void __android_log_stderr_logger(
        const struct __android_log_message* message) {
    char line[kMessageBytes + 128];
    // The size passed is one less than the buffer, which keeps a byte for the newline.
    int length =
            snprintf(line, sizeof(line) - 1, "%c/%s(%5d): %s", priorityLetter(message->priority),
                     message->tag != nullptr ? message->tag : "", static_cast<int>(getpid()),
                     message->message != nullptr ? message->message : "");
    if (length < 0) return;
    // snprintf() returns the untruncated length, so it is capped at what was stored. With the
    // 4480-byte buffer at most 4478 characters are kept, and the newline then replaces the
    // terminator at index 4478.
    size_t size = static_cast<size_t>(length) < sizeof(line) - 1 ? static_cast<size_t>(length)
                                                                 : sizeof(line) - 2;
    line[size++] = '\n';
    // The whole line goes out in one call, and a failed write is dropped because there is nowhere
    // left to report it.
    ssize_t ignored = write(STDERR_FILENO, line, size);
    (void)ignored;
}

__attribute__((visibility("default"))) void __android_log_set_logger(
        __android_logger_function logger) {
    // Null brings back the standard error writer.
    gLogger.store(logger);
}

__attribute__((visibility("default"))) int __android_log_write(int prio, const char* tag,
                                                               const char* text) {
    struct __android_log_message message = {sizeof(message), 0, prio, tag, nullptr, 0, text};
    // Loaded once, so the null test and the call use the same pointer even if the sink changes in
    // between.
    __android_logger_function logger = gLogger.load();
    (logger != nullptr ? logger : __android_log_stderr_logger)(&message);
    return 1;
}

__attribute__((visibility("default"))) int __android_log_vprint(int prio, const char* tag,
                                                                const char* fmt, va_list ap) {
    char text[kMessageBytes];
    // Longer text is cut to 4351 characters plus the terminator.
    vsnprintf(text, sizeof(text), fmt, ap);
    return __android_log_write(prio, tag, text);
}

__attribute__((visibility("default"))) int __android_log_print(int prio, const char* tag,
                                                               const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int result = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

}  // extern "C"
