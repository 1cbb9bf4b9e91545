// Process services: the command line the entry point rebuilds, Windows-style paths at the
// boundary, ExitProcess, the fault guard, and what happens without a display.
#include "tests/platform/core_support.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#ifndef LUNMERE_ENTRY_PROBE
// Empty when the build supplies no probe path.
#define LUNMERE_ENTRY_PROBE ""
#endif

namespace {

// Turns every slash into a backslash, so "/tmp/a b" becomes "\tmp\a b", the form the platform's
// path services are expected to report.
std::string withBackslashes(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

TEST(Process, ModulePathAndWorkingDirectoryRoundTrip)
{
    char exe[4096];
    // readlink writes no terminator, so one byte is kept free and the terminator is added by hand.
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(length, 0);
    exe[length] = '\0';

    char path[MAX_PATH];
    DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
    EXPECT_EQ(std::string(path), withBackslashes(exe));
    // The returned size counts the characters without the terminator.
    EXPECT_EQ(size, static_cast<DWORD>(length));

    // What the start-up does: cut at the last backslash, add a directory, change to it.
    char temporary[] = "/tmp/lunmere-dir.XXXXXX";
    // mkdtemp replaces the XXXXXX in the array itself, so temporary then names the new directory.
    ASSERT_NE(mkdtemp(temporary), nullptr);
    // The blank in the name checks that the path is passed through whole.
    std::string sub = std::string(temporary) + "/Data Dir";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    char original[4096];
    ASSERT_NE(getcwd(original, sizeof original), nullptr);
    EXPECT_TRUE(SetCurrentDirectoryA(withBackslashes(sub).c_str()));
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), sub);
    EXPECT_FALSE(SetCurrentDirectoryA("\\no\\such\\directory"));
    EXPECT_EQ(std::string(getcwd(now, sizeof now)), sub);   // unchanged on failure
    // Restores the working directory so that later tests are unaffected.
    ASSERT_EQ(chdir(original), 0);
    rmdir(sub.c_str());
    rmdir(temporary);

    // A buffer too small is filled, terminated, and its size returned.
    char small[6];
    // Filling with 'x' makes a missing terminator show up in the string comparison.
    std::memset(small, 'x', sizeof small);
    // With a 6-byte buffer the call returns 6 and the buffer holds the first 5 characters and a
    // terminator.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(std::string(small), withBackslashes(exe).substr(0, 5));
    // The IMM32.DLL handle is null, so this asks for the main program's path, the same length as
    // before.
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA("IMM32.DLL"), path, MAX_PATH), static_cast<DWORD>(length));
}

TEST(Process, EntryPointRebuildsTheCommandLineAndExitSkipsExitProcessing)
{
    // The probe is a program built on the platform's own main(); it prints what WinMain sees
    // and ends with ExitProcess((UINT)-1). A copy under a path with a blank shows the quoting.
    char temporary[] = "/tmp/lunmere-entry.XXXXXX";
    ASSERT_NE(mkdtemp(temporary), nullptr);
    std::string program = std::string(temporary) + "/with blank/probe";
    ASSERT_EQ(mkdir((std::string(temporary) + "/with blank").c_str(), 0755), 0);
    // Single quotes keep the shell from splitting the path at its blank.
    ASSERT_EQ(system(("cp '" + std::string(LUNMERE_ENTRY_PROBE) + "' '" + program + "'").c_str()), 0);

    auto probe = core_test::startProgram(program, {"/p", "12345", "tail  end"});
    std::string output, errors;
    // ExitProcess((UINT)-1) shows up as exit status 255, because only the low 8 bits of a status
    // reach the parent.
    EXPECT_EQ(core_test::waitForExit(probe, 30, &output, &errors), 255);
    // The program path is quoted because it holds a blank; the two blanks in "tail  end" are kept
    // as they were passed.
    EXPECT_EQ(output,
              "command line: \"" + program + "\" /p 12345 tail  end\n"
              "arguments: /p 12345 tail  end\n"
              "module: " + withBackslashes(program) + "\n");
    EXPECT_EQ(errors, "") << "exit processing ran";
    // Removes the copy and its directories.
    EXPECT_EQ(0, system(("rm -rf '" + std::string(temporary) + "'").c_str()));
}

TEST(Process, ProgramNameIsQuotedSoTheArgumentsStayWhatWasPassed)
{
    // Whoever skips the program name stops at a blank or control character, or at the
    // closing quote: a name holding any of those is quoted, and quotes are left out of it.
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string commandLine;
    } cases[] = {
        {"lunmere", {"/p", "5"}, "lunmere /p 5"},
        {"lunmere\ns", {}, "\"lunmere\ns\""},
        {"lunmere\ts", {"/c"}, "\"lunmere\ts\" /c"},
        {"\x01s", {}, "\"\x01s\""},
        {"lun\"mere s", {"/c"}, "\"lunmere s\" /c"},
        {"\"lunmere", {"/x"}, "\"lunmere\" /x"},
        {"", {"/x"}, " /x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("program name: " + c.name);
        // The program runs from the probe file but is given the name under test.
        auto probe = core_test::startProgramNamed(LUNMERE_ENTRY_PROBE, c.name, c.arguments);
        std::string output, errors;
        EXPECT_EQ(core_test::waitForExit(probe, 30, &output, &errors), 255);
        std::string arguments;
        // Joins the arguments with single blanks, the way the probe's "arguments:" line is
        // expected to look.
        for (const std::string& argument : c.arguments)
            arguments += (arguments.empty() ? "" : " ") + argument;
        // Compares everything up to and including the newline before the "module:" line.
        EXPECT_EQ(output.substr(0, output.find("\nmodule: ") + 1),
                  "command line: " + c.commandLine + "\narguments: " + arguments + "\n");
    }
}

TEST(Process, WindowsOnlyServicesFailAsOnAMachineWithoutThem)
{
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA("IMM32.DLL"), nullptr);
    EXPECT_EQ(LoadLibraryA("PASSWORD.CPL"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "VerifyScreenSavePwd"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
    // The key starts out non-null so the test can see the failed open set it to null.
    HKEY key = HKEY_CURRENT_USER;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1)), nullptr);

    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    // A structure size of 0 is refused.
    version.dwOSVersionInfoSize = 0;
    EXPECT_FALSE(GetVersionExA(&version));

    EXPECT_EQ(RegisterWindowMessageA("QueryCancelAutoPlay"), RegisterWindowMessageA("QueryCancelAutoPlay"));
    // Registered messages lie at 0xC000 or above, as on Windows, and one name always gives the
    // same number.
    EXPECT_GE(RegisterWindowMessageA("QueryCancelAutoPlay"), 0xC000u);

    SYSTEMTIME now{};
    GetSystemTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_LT(now.wMilliseconds, 1000);
    DWORD before = GetTickCount();
    Sleep(30);
    // Unsigned subtraction keeps the difference right even if the tick count wraps between the two
    // reads.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 30u);
}

TEST(Process, WithoutADisplay)
{
    struct Case {
        const char* mode;
        const char* display;
        int status;
        std::string errors;
    } cases[] = {
        {"--open-display", "DISPLAY=:4711", 1, "lunmere: cannot open X display \":4711\"\n"},
        {"--open-display", "-DISPLAY", 1, "lunmere: cannot open X display (DISPLAY is not set)\n"},
        {"--message-box", "DISPLAY=:4711", 0, "Debug: Error: Can't create device!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.display);
        // The second argument changes the child's environment; the "-DISPLAY" case expects the
        // message for an unset DISPLAY.
        auto child = core_test::startSelf({c.mode}, {c.display});
        std::string output, errors;
        EXPECT_EQ(core_test::waitForExit(child, 30, &output, &errors), c.status);
        EXPECT_EQ(errors, c.errors);
    }
}

// ---- fault guard ----------------------------------------------------------------------

void badPointer(void*)
{
    // Read through a volatile so the compiler cannot see (and warn about) the bad address.
    volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// The signal number comes in through the void pointer that RunGuarded passes on.
void raiseSignal(void* number)
{
    raise(*static_cast<int*>(number));
}

void noFault(void* counter)
{
    ++*static_cast<int*>(counter);
}

// Captures what the filter writes to standard error during `run`.
std::string stderrOf(const std::function<void()>& run)
{
    // Flushes first so that earlier buffered text does not land in the captured file.
    fflush(stderr);
    // Keeps the real standard error so that it can be put back after run().
    int saved = dup(2);
    char name[] = "/tmp/lunmere-stderr.XXXXXX";
    int file = mkstemp(name);
    dup2(file, 2);
    run();
    // Flushed again so everything run() wrote reaches the file before fd 2 is restored.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buffer[512];
    // Rewinds, because writing left the offset at the end of the file.
    lseek(file, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(file);
    unlink(name);
    return text;
}

TEST(Guard, FaultsAreReportedAndUnwoundToTheCaller)
{
    struct sigaction before{};
    // Records the SIGSEGV handler so the test can check that RunGuarded puts it back.
    sigaction(SIGSEGV, nullptr, &before);

    BOOL faulted = FALSE;
    // RunGuarded returns TRUE when the function faulted, with the report written to standard
    // error.
    std::string report = stderrOf([&] { faulted = RunGuarded(badPointer, nullptr); });
    EXPECT_TRUE(faulted);
    EXPECT_NE(report.find("access violation"), std::string::npos) << report;
    EXPECT_NE(report.find("0xC0000005"), std::string::npos) << report;

    struct { int signal; const char* kind; } raised[] = {
        {SIGBUS, "bus error"}, {SIGFPE, "arithmetic fault"}, {SIGILL, "illegal instruction"}};
    for (auto& r : raised) {
        SCOPED_TRACE(r.kind);
        report = stderrOf([&] { faulted = RunGuarded(raiseSignal, &r.signal); });
        EXPECT_TRUE(faulted);
        EXPECT_NE(report.find(r.kind), std::string::npos) << report;
    }

    int counter = 0;
    // A function that does not fault runs once, returns FALSE and writes nothing.
    report = stderrOf([&] { faulted = RunGuarded(noFault, &counter); });
    EXPECT_FALSE(faulted);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(report, "");

    // The handlers that were there before come back.
    struct sigaction after{};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(before.sa_sigaction, after.sa_sigaction);
}

} // namespace

namespace {

TEST(Process, LosingTheDisplayEndsTheProgramAtOnce)
{
    auto child = core_test::startSelf({"--saver", "LostClass", "Lost"});
    // The child's first output line is handed to XKillClient as an X resource id.
    std::string line = core_test::readLine(child);
    ASSERT_FALSE(line.empty());
    // The server drops the child's connection, as when the X server goes away.
    Display* other = core_test::otherConnection();
    XKillClient(other, std::stoul(line));
    XSync(other, False);
    std::string output, errors;
    // The child ends with status 1 and a single line of explanation.
    EXPECT_EQ(core_test::waitForExit(child, 30, &output, &errors), 1);
    EXPECT_EQ(errors, "lunmere: lost the connection to the X display\n");
}

} // namespace
