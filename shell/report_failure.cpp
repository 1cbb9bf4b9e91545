// One line on standard error for a failure that ends the program without showing anything.
#include "shell/shell.h"

#include <cstdarg>
#include <cstdio>

void reportFailure(const char* format, ...)
{
    std::fputs("lunmere: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
