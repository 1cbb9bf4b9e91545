/* Preloaded into the saver by the signal test: a start-up that cannot finish.
 *   LUNMERE_STALL=start  stops in a library initialiser, before main and before any X call
 *   LUNMERE_STALL=model  stops where the tree model "models/tree1.x" is opened (inside the
 *                        engine's model loader)
 * Before it stops it creates the file named by LUNMERE_STALL_MARKER, so the test knows the
 * process got there. Signal handlers still run while it stands still. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int stallAt(const char* where)
{
    const char* chosen = getenv("LUNMERE_STALL");
    return chosen && strcmp(chosen, where) == 0;
}

static void standStill(void)
{
    const char* marker = getenv("LUNMERE_STALL_MARKER");
    if (marker) {
        int file = creat(marker, 0644);
        if (file >= 0)
            close(file);
    }
    for (;;)
        pause();
}

static void checkPath(const char* path)
{
    static const char model[] = "tree1.x";
    size_t length = path ? strlen(path) : 0;
    if (length >= sizeof model - 1 && strcmp(path + length - (sizeof model - 1), model) == 0 &&
        stallAt("model"))
        standStill();
}

__attribute__((constructor)) static void stallBeforeMain(void)
{
    if (stallAt("start"))
        standStill();
}

#define NEXT(name, type) static type real; if (!real) real = (type)dlsym(RTLD_NEXT, name)

FILE* fopen(const char* path, const char* mode)
{
    typedef FILE* (*Fn)(const char*, const char*);
    NEXT("fopen", Fn);
    checkPath(path);
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    typedef FILE* (*Fn)(const char*, const char*);
    NEXT("fopen64", Fn);
    checkPath(path);
    return real(path, mode);
}

int open(const char* path, int flags, ...)
{
    typedef int (*Fn)(const char*, int, ...);
    NEXT("open", Fn);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list rest;
        va_start(rest, flags);
        mode = (mode_t)va_arg(rest, int);
        va_end(rest);
    }
    checkPath(path);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    typedef int (*Fn)(const char*, int, ...);
    NEXT("open64", Fn);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list rest;
        va_start(rest, flags);
        mode = (mode_t)va_arg(rest, int);
        va_end(rest);
    }
    checkPath(path);
    return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...)
{
    typedef int (*Fn)(int, const char*, int, ...);
    NEXT("openat", Fn);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list rest;
        va_start(rest, flags);
        mode = (mode_t)va_arg(rest, int);
        va_end(rest);
    }
    checkPath(path);
    return real(directory, path, flags, mode);
}
