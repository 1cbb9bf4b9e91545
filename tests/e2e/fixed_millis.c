/* Preloaded into the saver by the groves test: the wall clock's millisecond field reads
 * LUNMERE_FIXED_MILLIS, so that the groves are laid out from a chosen seed. The seconds
 * and the sub-millisecond part stay real; other clocks are untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

typedef int (*ClockGetTimeFn)(clockid_t, struct timespec*);

int clock_gettime(clockid_t clock, struct timespec* now)
{
    static ClockGetTimeFn real;
    if (!real)
        real = (ClockGetTimeFn)dlsym(RTLD_NEXT, "clock_gettime");
    int result = real(clock, now);
    const char* millis = getenv("LUNMERE_FIXED_MILLIS");
    if (result == 0 && clock == CLOCK_REALTIME && millis)
        now->tv_nsec = atol(millis) % 1000 * 1000000L + now->tv_nsec % 1000000L;
    return result;
}
