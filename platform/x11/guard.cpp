// The structured-exception guard: hardware faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) inside
// RunGuarded are described to UnhandledExceptionFilter, and the guard unwinds to its caller
// with siglongjmp when the filter asks for the handler. Our handlers are installed for the
// guarded call only (after any the sanitizers installed, so ours answer first) and the
// previous ones come back afterwards.
#include "platform/win32.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ucontext.h>
#include <unistd.h>

namespace {

const int guardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int signalCount = 4;

struct Guard {
    sigjmp_buf resume;
    Guard* outer;
};

thread_local Guard* innermostGuard = nullptr;

DWORD exceptionCodeOf(int signal)
{
    switch (signal) {
    case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return EXCEPTION_IN_PAGE_ERROR;
    case SIGFPE: return EXCEPTION_INT_DIVIDE_BY_ZERO;
    default: return EXCEPTION_ILLEGAL_INSTRUCTION;
    }
}

void* faultingInstruction(const siginfo_t* info, void* machineContext)
{
    auto* context = static_cast<ucontext_t*>(machineContext);
#if defined(__x86_64__)
    (void)info;
    return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    (void)info;
    return reinterpret_cast<void*>(context->uc_mcontext.pc);
#else
    (void)context;
    return info->si_addr;
#endif
}

void onFault(int signal, siginfo_t* info, void* machineContext)
{
    Guard* guard = innermostGuard;
    EXCEPTION_RECORD record{};
    record.ExceptionCode = exceptionCodeOf(signal);
    record.ExceptionAddress = faultingInstruction(info, machineContext);
    EXCEPTION_POINTERS pointers{&record, machineContext};
    if (guard && UnhandledExceptionFilter(&pointers) == EXCEPTION_EXECUTE_HANDLER)
        siglongjmp(guard->resume, 1);
    // Not ours to handle: the default action ends the process when the fault repeats.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

const char* faultName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_IN_PAGE_ERROR: return "bus error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "arithmetic fault";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    default: return "fault";
    }
}

} // namespace

LONG UnhandledExceptionFilter(EXCEPTION_POINTERS* info)
{
    // Called from a signal handler: format by hand into a buffer, one write().
    char line[160];
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    void* address = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionAddress : nullptr;
    int length = std::snprintf(line, sizeof line, "lunmere: %s (exception 0x%08X) at %p\n",
                               faultName(code), static_cast<unsigned>(code), address);
    if (length > 0) {
        ssize_t written = write(STDERR_FILENO, line, static_cast<size_t>(length));
        (void)written;
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

BOOL RunGuarded(void (*body)(void* context), void* context)
{
    // An alternate stack lets the handler run after a stack overflow too.
    static thread_local char alternateStack[64 * 1024];
    stack_t ourStack{};
    ourStack.ss_sp = alternateStack;
    ourStack.ss_size = sizeof alternateStack;
    stack_t previousStack{};
    bool hadStack = sigaltstack(nullptr, &previousStack) == 0 && !(previousStack.ss_flags & SS_DISABLE);
    if (!hadStack)
        sigaltstack(&ourStack, nullptr);

    struct sigaction ours{};
    ours.sa_sigaction = onFault;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    struct sigaction previous[signalCount];
    for (int i = 0; i < signalCount; ++i)
        sigaction(guardedSignals[i], &ours, &previous[i]);

    Guard guard;
    guard.outer = innermostGuard;
    volatile BOOL faulted = FALSE;
    if (sigsetjmp(guard.resume, 1) == 0) {
        innermostGuard = &guard;
        body(context);
    } else {
        faulted = TRUE;
    }
    innermostGuard = guard.outer;

    for (int i = 0; i < signalCount; ++i)
        sigaction(guardedSignals[i], &previous[i], nullptr);
    if (!hadStack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    return faulted;
}
