/* Preloaded into a benchmarked program: counts presented frames (glXSwapBuffers calls)
 * and notes when the first and the latest were presented, in a small file named by
 * LUNMERE_SWAP_LOG that the benchmark driver reads while the program runs.
 * With LUNMERE_SWAP_SLEEP_HZ=<rate>, each present also sleeps until the next of a train of
 * absolute deadlines at that rate: the plainest possible pacing, a control for the cost of
 * running frames apart rather than back to back. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

struct SwapLog {
    volatile uint64_t count;
    volatile uint64_t firstRealtimeNs;
    volatile uint64_t lastRealtimeNs;
};

typedef void (*SwapFn)(void* display, unsigned long drawable);

static struct SwapLog* swapLog;
static SwapFn realSwap;
static uint64_t sleepPeriodNs;
static struct timespec nextDeadline;

static uint64_t realtimeNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static void openLog(void)
{
    const char* path = getenv("LUNMERE_SWAP_LOG");
    if (!path)
        return;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    if (ftruncate(fd, sizeof(struct SwapLog)) == 0) {
        void* p = mmap(0, sizeof(struct SwapLog), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED)
            swapLog = (struct SwapLog*)p;
    }
    close(fd);
}

static void readSleepRate(void)
{
    const char* text = getenv("LUNMERE_SWAP_SLEEP_HZ");
    double rate = text ? atof(text) : 0;
    if (rate > 0)
        sleepPeriodNs = (uint64_t)(1e9 / rate);
}

static void sleepToNextDeadline(void)
{
    if (nextDeadline.tv_sec == 0)
        clock_gettime(CLOCK_MONOTONIC, &nextDeadline);
    uint64_t ns = (uint64_t)nextDeadline.tv_nsec + sleepPeriodNs;
    nextDeadline.tv_sec += (time_t)(ns / 1000000000u);
    nextDeadline.tv_nsec = (long)(ns % 1000000000u);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &nextDeadline, 0);
}

void glXSwapBuffers(void* display, unsigned long drawable)
{
    if (!realSwap) {
        realSwap = (SwapFn)dlsym(RTLD_NEXT, "glXSwapBuffers");
        openLog();
        readSleepRate();
    }
    realSwap(display, drawable);
    if (sleepPeriodNs)
        sleepToNextDeadline();
    if (swapLog) {
        uint64_t now = realtimeNs();
        if (swapLog->count == 0)
            swapLog->firstRealtimeNs = now;
        swapLog->lastRealtimeNs = now;
        swapLog->count = swapLog->count + 1;
    }
}
