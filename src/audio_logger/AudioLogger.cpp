// The process's audio event log file.

#include <OrvCoreUtils.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "dump_io/DumpTree.h"

namespace android {

AudioLogger* AudioLogger::sInstance = nullptr;

namespace {

constexpr mode_t kLogFileMode = 0666;

// "<ORV_AUDIO_LOG_DIR>/audio_log_20YYMMDDhhmmss.logs" of the given local time. The directory is
// copied as it is so that nothing in it is taken for a strftime conversion.
void formatLogFileName(char* out, size_t outBytes, const struct tm& local) {
    const size_t dirLength = strlen(ORV_AUDIO_LOG_DIR);
    memcpy(out, ORV_AUDIO_LOG_DIR, dirLength);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"  // the name carries "20" and a two-digit year
    strftime(out + dirLength, outBytes - dirLength, "/audio_log_20%y%m%d%H%M%S.logs", &local);
#pragma GCC diagnostic pop
}

// Appending, created when missing; anything but this process's own plain file at the name is
// refused like a failed open. Lines go to the descriptor, one write(2) each: stdio buffers
// nothing.
FILE* openLogFile(const char* path) {
    const int fd = dump::openOwnAppendFile(path, kLogFileMode);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// Longest escaped tag and text a line carries; the text itself is at most 255 characters.
constexpr size_t kEscapedTagBytes = 1024;
constexpr size_t kEscapedTextBytes = 4 * 255;

// Appends @p text to @p out (at most @p room bytes, no terminator) with every control character
// written as an escape ("\n", "\r", "\t", "\x1b"), so that one call is one line; returns the
// bytes appended. An escape is never split at the end of the room.
size_t appendEscaped(char* out, size_t room, const char* text) {
    size_t used = 0;
    for (const unsigned char* in = reinterpret_cast<const unsigned char*>(text); *in; ++in) {
        char escape[5];
        size_t length = 1;
        escape[0] = static_cast<char>(*in);
        if (*in < 0x20 || *in == 0x7f) {
            const char* named = *in == '\n'   ? "\\n"
                                : *in == '\r' ? "\\r"
                                : *in == '\t' ? "\\t"
                                              : nullptr;
            if (named != nullptr) {
                memcpy(escape, named, 2);
                length = 2;
            } else {
                snprintf(escape, sizeof(escape), "\\x%02x", *in);
                length = 4;
            }
        }
        if (used + length > room) break;
        memcpy(out + used, escape, length);
        used += length;
    }
    return used;
}

// After a line reached the file only in part (a full disk): cuts the file back to where the line
// began, so that it ends at its last whole line and the next line does not run on from the torn
// one. The append-mode descriptor's offset is the end of what this write added; the cut is made
// only while that is still the end of the file, so that a line another process appended since
// is never cut.
void cutBackPartialLine(int fd, size_t writtenBytes) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat status;
    if (end < static_cast<off_t>(writtenBytes) || fstat(fd, &status) != 0 ||
        status.st_size != end) {
        return;
    }
    ftruncate(fd, end - static_cast<off_t>(writtenBytes));
}

}  // namespace

AudioLogger* AudioLogger::create() {
    if (sInstance == nullptr) sInstance = new (std::nothrow) AudioLogger();
    return sInstance;
}

AudioLogger::AudioLogger() : mFile(nullptr) {
    mFileName[0] = '\0';
}

AudioLogger::~AudioLogger() {
    if (mFile != nullptr) fclose(mFile);
}

void AudioLogger::addLog(const char* tag, const char* text) {
    if (mFile == nullptr) {
        const time_t now = time(nullptr);
        struct tm local = {};
        localtime_r(&now, &local);
        formatLogFileName(mFileName, sizeof(mFileName), local);
        mFile = openLogFile(mFileName);
        // The line that opens the file is written too, not dropped.
        if (mFile == nullptr) return;
    }
    struct timeval now = {};
    gettimeofday(&now, nullptr);
    const time_t seconds = now.tv_sec;
    struct tm local = {};
    localtime_r(&seconds, &local);
    // Calendar fields have two digits; the casts let the compiler see that the text fits.
    char timeText[50];
    snprintf(timeText, sizeof(timeText), "%02u-%02u %02u:%02u:%02u.%03u 00000 00000 D",
             static_cast<uint8_t>(local.tm_mon + 1), static_cast<uint8_t>(local.tm_mday),
             static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
             static_cast<uint8_t>(local.tm_sec), static_cast<uint16_t>(now.tv_usec / 1000));
    // The whole line in one write(2) on the append-mode descriptor: it survives a crash of the
    // process as soon as this returns, and lines of two processes sharing the file never tear.
    char line[sizeof(timeText) + 2 + kEscapedTagBytes + 2 + kEscapedTextBytes + 1];
    size_t length = strlen(timeText);
    memcpy(line, timeText, length);
    memcpy(line + length, "  ", 2);
    length += 2;
    length += appendEscaped(line + length, kEscapedTagBytes, tag);
    memcpy(line + length, ": ", 2);
    length += 2;
    length += appendEscaped(line + length, kEscapedTextBytes, text);
    line[length++] = '\n';
    const int fd = fileno(mFile);
    size_t done = 0;
    while (done < length) {
        const ssize_t wrote = write(fd, line + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    if (done > 0 && done < length) cutBackPartialLine(fd, done);
}

}  // namespace android
