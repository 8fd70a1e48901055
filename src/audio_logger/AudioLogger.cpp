// The process's audio event log file.

#include <OrvCoreUtils.h>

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
// refused like a failed open.
FILE* openLogFile(const char* path) {
    const int fd = dump::openOwnAppendFile(path, kLogFileMode);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "a");
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace

AudioLogger* AudioLogger::create() {
    if (sInstance == nullptr) sInstance = new (std::nothrow) AudioLogger();
    return sInstance;
}

AudioLogger::AudioLogger() : mFile(nullptr) { mFileName[0] = '\0'; }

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
    fprintf(mFile, "%s  %s: %s\n", timeText, tag, text);
}

}  // namespace android
