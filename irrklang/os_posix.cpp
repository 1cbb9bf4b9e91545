// The sound library's operating-system needs on POSIX systems.
#include "irrklang/os.h"

#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace irrklang {

void nameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

// Asks poll whether fd 1 takes data now: a pipe with room takes a line of up to PIPE_BUF
// bytes whole without blocking. Callers write one line at a time, one thread at a time.
bool writeToStdoutWithoutBlocking(const char* text, size_t length)
{
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    int ready;
    do
        ready = poll(&out, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready < 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return true;
    if (!(out.revents & POLLOUT))
        return false;
    ssize_t written;
    do
        written = write(STDOUT_FILENO, text, length);
    while (written < 0 && errno == EINTR);
    return true;
}

} // namespace irrklang
