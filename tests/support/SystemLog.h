// The system log lines of the test process, taken from the platform logger's own hook.
#ifndef ORV_TESTS_SUPPORT_SYSTEMLOG_H
#define ORV_TESTS_SUPPORT_SYSTEMLOG_H

namespace orv_test {

/**
 * Receives one system log line; called on the logging thread, inside the library's call that
 * logs it (possibly under the library's locks), so it must not call back into the library.
 */
using LogSink = void (*)(int priority, const char* tag, const char* message);

/**
 * Routes every line this process logs from now on, of every priority (VERBOSE included), to
 * @p sink through the logger hook of the platform's log library; nullptr hands the lines back
 * to the platform's standard-error logger. Not to be called while another thread logs.
 */
void setLogSink(LogSink sink);

/** The letter logcat shows for an Android log priority: 'V', 'D', 'I', 'W', 'E', 'F', else '?'. */
inline char priorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEF";
    return priority >= 0 && priority < 8 ? kLetters[priority] : '?';
}

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_SYSTEMLOG_H
