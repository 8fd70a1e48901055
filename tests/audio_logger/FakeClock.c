/* The clock calls of the process, answered from a settable time when one is set. Written in C
 * and without <sys/time.h>, so that the definitions need not repeat the C library's exact
 * declarations. */
#include "FakeClock.h"

#include <stdatomic.h>
#include <stdbool.h>
#include <sys/select.h> /* struct timeval */

static atomic_bool gFakeOn;
static time_t gFakeSeconds;
static long gFakeMicroseconds;

void fakeClockSet(time_t seconds, long microseconds) {
    gFakeSeconds = seconds;
    gFakeMicroseconds = microseconds;
    atomic_store(&gFakeOn, true);
}

void fakeClockOff(void) {
    atomic_store(&gFakeOn, false);
}

time_t time(time_t* out) {
    time_t now = gFakeSeconds;
    if (!atomic_load(&gFakeOn)) {
        struct timespec real;
        clock_gettime(CLOCK_REALTIME, &real);
        now = real.tv_sec;
    }
    if (out != NULL) *out = now;
    return now;
}

int gettimeofday(struct timeval* out, void* zone) {
    (void)zone;
    if (atomic_load(&gFakeOn)) {
        out->tv_sec = gFakeSeconds;
        out->tv_usec = gFakeMicroseconds;
        return 0;
    }
    struct timespec real;
    clock_gettime(CLOCK_REALTIME, &real);
    out->tv_sec = real.tv_sec;
    out->tv_usec = real.tv_nsec / 1000;
    return 0;
}
