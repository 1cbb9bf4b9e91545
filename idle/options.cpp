// The launcher's command line: [--timeout SECONDS] [-- COMMAND...].
#include "idle/idle.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A whole number of seconds from 1 to maxTimeoutSeconds, digits only.
bool parseSeconds(const char* text, unsigned& seconds)
{
    if (*text == '\0')
        return false;
    // Digits only, because strtoull would also take leading spaces and a sign, and "-1" would wrap
    // to a huge value.
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    // errno is cleared so that an ERANGE from strtoull on too many digits is seen, since its
    // clamped result alone is not distinguishable.
    errno = 0;
    unsigned long long value = std::strtoull(text, nullptr, 10);
    // "4294968" is one over the limit and fails, so timeoutSeconds * 1000 in the launcher still
    // fits 32 bits.
    if (errno != 0 || value < 1 || value > maxTimeoutSeconds)
        return false;
    seconds = static_cast<unsigned>(value);
    return true;
}

bool takeTimeout(const char* value, IdleOptions& options, std::string& error)
{
    if (!parseSeconds(value, options.timeoutSeconds)) {
        error = std::string("--timeout wants whole seconds from 1 to ") +
                std::to_string(maxTimeoutSeconds) + ", not \"" + value + "\"";
        return false;
    }
    return true;
}

} // namespace

const char* idleUsage()
{
    return "usage: lunmere-idle [--timeout SECONDS] [-- COMMAND...]\n"
           "Starts COMMAND (default: lunmere /s) after SECONDS (default 600) without input,\n"
           "waits for it to end and waits for the next idle time.\n";
}

bool parseIdleOptions(int argc, const char* const* argv, IdleOptions& options, std::string& error)
{
    // Options start from their defaults on each call, and a later --timeout overrides an earlier
    // one.
    options = IdleOptions();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Everything after -- belongs to the command, even text such as --timeout, so parsing ends
        // here.
        if (std::strcmp(arg, "--") == 0) {
            for (int j = i + 1; j < argc; ++j)
                options.command.push_back(argv[j]);
            if (options.command.empty()) {
                error = "no command after --";
                return false;
            }
            return true;
        }
        // Help only sets a flag: the arguments after it are still checked and can still fail.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--timeout") == 0) {
            if (i + 1 >= argc) {
                error = "--timeout needs a number of seconds";
                return false;
            }
            if (!takeTimeout(argv[++i], options, error))
                return false;
        } else if (std::strncmp(arg, "--timeout=", 10) == 0) {
            if (!takeTimeout(arg + 10, options, error))
                return false;
        } else {
            error = std::string("unknown argument \"") + arg + "\" (a command goes after --)";
            return false;
        }
    }
    return true;
}

std::vector<std::string> defaultSaverCommand()
{
    // /proc/self/exe names the real path, so a link on the PATH still finds the saver
    // installed beside this program.
    char path[PATH_MAX];
    // readlink does not end the text with a zero, so one byte is kept free for it.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string saver = "lunmere";
    if (length > 0) {
        path[length] = '\0';
        std::string self(path);
        // rfind('/') + 1 keeps the slash: "/usr/bin/lunmere-idle" gives "/usr/bin/lunmere".
        saver = self.substr(0, self.rfind('/') + 1) + "lunmere";
    }
    return {saver, "/s"};
}
