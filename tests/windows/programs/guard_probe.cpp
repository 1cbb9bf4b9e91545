// Faults inside the saver's exception guard for the guard test:
//   guard_probe main     the guarded thread itself faults: the guard returns TRUE there
//   guard_probe worker   a worker faults while the main thread is guarded: the fault is
//                        not the guard's, so the process ends as any faulting one does
//   guard_probe own      a worker guards itself and faults: its own guard catches it
// Each line says which thread the guard returned on.
#include "platform/win32.h"

#include <cstdio>
#include <cstring>

namespace {

DWORD mainThread = 0;

void fault(void*)
{
    *static_cast<volatile int*>(nullptr) = 1;
}

void report(const char* what, BOOL caught)
{
    std::printf("%s: guard returned %d on thread %lu (main %lu)\n", what, caught,
                GetCurrentThreadId(), mainThread);
    std::fflush(stdout);
}

DWORD WINAPI faultUnguarded(void*)
{
    fault(nullptr);
    return 0;
}

DWORD WINAPI faultGuarded(void*)
{
    report("worker", RunGuarded(fault, nullptr));
    return 0;
}

// Runs the thread function given and waits for it to end.
void runWorker(void* start)
{
    HANDLE thread = CreateThread(nullptr, 0, *static_cast<LPTHREAD_START_ROUTINE*>(start),
                                 nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

} // namespace

int main(int argc, char** argv)
{
    mainThread = GetCurrentThreadId();
    // No crash dialog or debugger for the faults: the system's filter answers at once.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    if (argc != 2) {
        std::fprintf(stderr, "usage: guard_probe main|worker|own\n");
        return 2;
    }
    LPTHREAD_START_ROUTINE unguarded = faultUnguarded, guarded = faultGuarded;
    if (std::strcmp(argv[1], "main") == 0)
        report("main", RunGuarded(fault, nullptr));
    else if (std::strcmp(argv[1], "worker") == 0)
        report("main", RunGuarded(runWorker, &unguarded));
    else if (std::strcmp(argv[1], "own") == 0)
        runWorker(&guarded);
    else
        return 2;
    return 0;
}
