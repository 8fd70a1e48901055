/*
 * Host stand-in for the platform's system log (liblog): the calls the library makes, and a
 * settable sink through which tests capture lines in-process.
 */
#ifndef ORV_PLATFORM_LOG_LOG_H
#define ORV_PLATFORM_LOG_LOG_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
    ANDROID_LOG_UNKNOWN = 0,
    ANDROID_LOG_DEFAULT = 1,
    ANDROID_LOG_VERBOSE = 2,
    ANDROID_LOG_DEBUG = 3,
    ANDROID_LOG_INFO = 4,
    ANDROID_LOG_WARN = 5,
    ANDROID_LOG_ERROR = 6,
    ANDROID_LOG_FATAL = 7,
    ANDROID_LOG_SILENT = 8,
} android_LogPriority;

/** Writes one line "P/tag(  pid): message" to standard error (or to the sink set below), with
 * a single write(2) so that lines of concurrent threads never interleave. Returns 1. */
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
        __attribute__((format(printf, 3, 0)));
int __android_log_write(int prio, const char* tag, const char* text);

/** One formatted log line, as handed to a sink. */
struct __android_log_message {
    size_t struct_size;
    int32_t buffer_id;
    int32_t priority;
    const char* tag;
    const char* file;
    uint32_t line;
    const char* message;
};

typedef void (*__android_logger_function)(const struct __android_log_message* log_message);

/** Routes every later line to @p logger; NULL restores the standard-error logger. */
void __android_log_set_logger(__android_logger_function logger);
/** The default sink: logcat's brief format on standard error. */
void __android_log_stderr_logger(const struct __android_log_message* log_message);

#ifdef __cplusplus
}
#endif

#endif /* ORV_PLATFORM_LOG_LOG_H */
