// The audio log's entry points and their process-wide logger.

#include <OrvCoreUtils.h>

#include <stdarg.h>
#include <stdio.h>

#include "dump_io/DumperGuard.h"
#include "dump_io/StreamLife.h"

pthread_mutex_t dump_state_mutex = PTHREAD_MUTEX_INITIALIZER;
android::AudioLogger* mAudioLogger = nullptr;

namespace {

// The caller holds dump_state_mutex.
android::AudioLogger* audioLogger_l() {
    if (mAudioLogger == nullptr) mAudioLogger = android::AudioLogger::create();
    return mAudioLogger;
}

}  // namespace

extern "C" {

void orv_audio_log(const char* tag, const char* fmt, ...) {
    if (tag == nullptr || fmt == nullptr) return;
    char text[256] = {};
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    // Not cancelled while dump_state_mutex is held (the line's write is a cancellation point).
    const android::dump::NoCancellation noCancellation;
    const android::dump::GuardHold hold(&dump_state_mutex);
    if (android::AudioLogger* logger = audioLogger_l()) logger->addLog(tag, text);
}

void orv_audio_dumpstate_init(void) {
    const android::dump::NoCancellation noCancellation;
    const android::dump::GuardHold hold(&dump_state_mutex);
    audioLogger_l();
}

}  // extern "C"
