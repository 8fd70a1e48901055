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

#include "dump_io/WriteAll.h"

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

// How often a name removed between the exclusive create and the open of what is there is tried
// again before the open counts as failed.
constexpr int kOpenAttempts = 4;

// Opens @p path for appending: created with @p mode when missing, else accepted only as a regular
// file of this process's effective uid with one link (no link followed, no FIFO waited on). Either
// way the file gets @p mode, by fchmod on the open descriptor; nothing refused has its mode
// touched. -1 on failure, with errno set.
int openOwnAppendFile(const char* path, mode_t mode) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            fchmod(fd, mode);
            return fd;
        }
        if (errno != EEXIST) return -1;
        // Present already: a FIFO must not block us (O_NONBLOCK), a link is not followed, and
        // only our own plain file with no other name is appended to.
        fd = open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // removed in between: create it next time round
            return -1;
        }
        struct stat status;
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
            status.st_nlink != 1) {
            close(fd);
            errno = EPERM;
            return -1;
        }
        fcntl(fd, F_SETFL, O_APPEND);  // blocking again, like any file
        fchmod(fd, mode);              // ours alone: it gets the mode a new one would have
        return fd;
    }
    return -1;
}

// Appending, created when missing; anything but this process's own plain file at the name is
// refused like a failed open. Lines go to the descriptor, one write(2) each: stdio buffers
// nothing.
FILE* openLogFile(const char* path) {
    const int fd = openOwnAppendFile(path, kLogFileMode);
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

// Length of the well-formed UTF-8 sequence that starts at @p in (1 to 4 bytes), or 0 when none
// starts there (a stray continuation byte, a bad lead, an overlong or cut-off sequence). Stops
// at the text's terminator, which is no continuation byte.
size_t utf8SequenceLength(const unsigned char* in) {
    const unsigned char lead = in[0];
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) secondLow = 0xa0;   // no overlong forms
        if (lead == 0xed) secondHigh = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) secondLow = 0x90;
        if (lead == 0xf4) secondHigh = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (in[1] < secondLow || in[1] > secondHigh) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (in[i] < 0x80 || in[i] > 0xbf) return 0;
    }
    return length;
}

// True for a character that a reader of the log could take for a line break or a terminal
// control: the C1 controls U+0080..U+009F (NEL, U+0085, and CSI, U+009B, among them) and the
// line and paragraph separators U+2028 and U+2029.
bool isHiddenControl(const unsigned char* in, size_t length) {
    if (length == 2) return in[0] == 0xc2 && in[1] <= 0x9f;
    return length == 3 && in[0] == 0xe2 && in[1] == 0x80 && (in[2] == 0xa8 || in[2] == 0xa9);
}

// Appends @p text to @p out (at most @p room bytes, no terminator) with every control character
// written as an escape ("\n", "\r", "\t", "\x1b"), so that one call is one line; returns the
// bytes appended. C1 controls and the Unicode line separators are escaped byte by byte
// ("\xc2\x85"), and so is a byte 0x80..0x9f that is no part of a well-formed character (an 8-bit
// C1 control such as CSI, 0x9b). Other UTF-8 text is kept. Neither an escape nor a character is
// ever split at the end of the room.
size_t appendEscaped(char* out, size_t room, const char* text) {
    size_t used = 0;
    for (const unsigned char* in = reinterpret_cast<const unsigned char*>(text); *in;) {
        char piece[4 * 4];
        size_t length = 0;
        size_t consumed = 1;
        const size_t sequence = utf8SequenceLength(in);
        if (*in < 0x20 || *in == 0x7f) {
            const char* named = *in == '\n'   ? "\\n"
                                : *in == '\r' ? "\\r"
                                : *in == '\t' ? "\\t"
                                              : nullptr;
            if (named != nullptr) {
                memcpy(piece, named, 2);
                length = 2;
            } else {
                snprintf(piece, sizeof(piece), "\\x%02x", *in);
                length = 4;
            }
        } else if (sequence == 0 ? (*in >= 0x80 && *in <= 0x9f) : isHiddenControl(in, sequence)) {
            consumed = sequence == 0 ? 1 : sequence;
            for (size_t i = 0; i < consumed; ++i) {
                snprintf(piece + 4 * i, sizeof(piece) - 4 * i, "\\x%02x", in[i]);
            }
            length = 4 * consumed;
        } else {
            consumed = sequence == 0 ? 1 : sequence;
            memcpy(piece, in, consumed);
            length = consumed;
        }
        if (used + length > room) break;
        memcpy(out + used, piece, length);
        used += length;
        in += consumed;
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
    const size_t done = dump::writeAll(fd, line, length);
    if (done > 0 && done < length) cutBackPartialLine(fd, done);
}

}  // namespace android
