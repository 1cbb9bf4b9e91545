// The exception guard on Windows. GCC has no __try/__except, so the guard is a top-level
// exception filter: it sees only faults that no inner handler took (as an outer __except
// would), asks the system's UnhandledExceptionFilter, and when that answers
// EXCEPTION_EXECUTE_HANDLER resumes the faulting thread in a function that jumps back to
// the guard's start.
//
// The top-level filter is process-wide and sees every thread's faults, but the jump
// buffer lives on the guarding thread's stack frames: only that thread's faults may come
// back to it. Faults of any other thread (the sound worker, a driver's thread) go on to
// the filter that was there before, as if there were no guard. One thread guards at a
// time.
#include "platform/win32.h"

#include <atomic>

namespace {

void* guardPoint[5];   // __builtin_setjmp's buffer
std::atomic<DWORD> guardThread{0};   // the thread inside RunGuarded, 0 when none
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

bool isHardwareFault(DWORD code)
{
    return code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_ILLEGAL_INSTRUCTION ||
           code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_IN_PAGE_ERROR ||
           code == EXCEPTION_DATATYPE_MISALIGNMENT || code == EXCEPTION_STACK_OVERFLOW ||
           code == EXCEPTION_PRIV_INSTRUCTION;
}

[[noreturn]] void returnToGuard()
{
    __builtin_longjmp(guardPoint, 1);
}

bool isGuardedFault(const EXCEPTION_POINTERS* info)
{
    return guardThread.load() == GetCurrentThreadId() &&
           isHardwareFault(info->ExceptionRecord->ExceptionCode);
}

LONG WINAPI guardFilter(EXCEPTION_POINTERS* info)
{
    if (!isGuardedFault(info))
        return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
    // The system's own filter, without this one installed (it would call us again).
    SetUnhandledExceptionFilter(previousFilter);
    LONG verdict = UnhandledExceptionFilter(info);
    SetUnhandledExceptionFilter(guardFilter);
    if (verdict != EXCEPTION_EXECUTE_HANDLER)
        return verdict;
    // Resume below the faulting frame, on an aligned stack, in returnToGuard.
    CONTEXT* context = info->ContextRecord;
    context->Rsp = ((context->Rsp - 4096) & ~static_cast<DWORD64>(15)) - 8;
    context->Rip = reinterpret_cast<DWORD64>(&returnToGuard);
    return EXCEPTION_CONTINUE_EXECUTION;
}

void endGuard()
{
    guardThread.store(0);
    SetUnhandledExceptionFilter(previousFilter);
}

} // namespace

BOOL RunGuarded(void (*body)(void* context), void* context)
{
    previousFilter = SetUnhandledExceptionFilter(guardFilter);
    guardThread.store(GetCurrentThreadId());
    if (__builtin_setjmp(guardPoint)) {
        endGuard();
        return TRUE;
    }
    body(context);
    endGuard();
    return FALSE;
}
