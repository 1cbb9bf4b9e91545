// The sound library's operating-system needs on POSIX systems.
#include "irrklang/os.h"

#include <pthread.h>

namespace irrklang {

void nameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

} // namespace irrklang
