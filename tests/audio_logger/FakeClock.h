/*
 * A settable wall clock for the audio log tests. The test program defines time() and
 * gettimeofday() itself; the dynamic linker resolves the library's calls to them, so the library
 * sees the fake time while it is set and the real time otherwise.
 */
#ifndef ORV_AUDIO_LOGGER_FAKECLOCK_H
#define ORV_AUDIO_LOGGER_FAKECLOCK_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/** From now on, time() returns @p seconds and gettimeofday() @p seconds and @p microseconds. */
void fakeClockSet(time_t seconds, long microseconds);
/** Back to the real clock. */
void fakeClockOff(void);

#ifdef __cplusplus
}
#endif

#endif /* ORV_AUDIO_LOGGER_FAKECLOCK_H */
