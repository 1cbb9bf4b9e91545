// The launcher's command line: what it accepts and what it turns away.
#include "idle/idle.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One command line and the outcome it should have; timeout and command are only compared when
// accepted is true.
struct Case {
    std::vector<const char*> args;
    bool accepted;
    unsigned timeout;
    std::vector<std::string> command;
};

// Prepends a program name as argv[0] so parseIdleOptions sees a real argument vector; the pointers
// refer to literals that outlive the call.
bool parse(const std::vector<const char*>& args, IdleOptions& options, std::string& error)
{
    std::vector<const char*> argv{"lunmere-idle"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parseIdleOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(IdleOptions, AcceptsTimeoutAndCommandAndRejectsTheRest)
{
    // With no arguments the timeout is 600 seconds; 4294967 is still accepted and 4294968 is not,
    // a later --timeout replaces an earlier one, and zero, negatives, fractions, empty values, a
    // bare --, stray words and unknown options are refused.
    const Case cases[] = {
        {{}, true, 600, {}},
        {{"--timeout", "3"}, true, 3, {}},
        {{"--timeout=45"}, true, 45, {}},
        {{"--timeout", "4294967"}, true, 4294967, {}},
        {{"--", "xlock", "-mode", "blank"}, true, 600, {"xlock", "-mode", "blank"}},
        // Everything after -- is the command's, options of ours included.
        {{"--timeout", "5", "--", "cmd", "--timeout", "9"}, true, 5, {"cmd", "--timeout", "9"}},
        {{"--timeout", "2", "--timeout", "7"}, true, 7, {}},
        {{"--timeout"}, false, 0, {}},
        {{"--timeout", "0"}, false, 0, {}},
        {{"--timeout", "-3"}, false, 0, {}},
        {{"--timeout", "1.5"}, false, 0, {}},
        {{"--timeout", "4294968"}, false, 0, {}},
        {{"--timeout", "99999999999999999999999"}, false, 0, {}},
        {{"--timeout="}, false, 0, {}},
        {{"--"}, false, 0, {}},
        {{"lunmere"}, false, 0, {}},
        {{"--wait", "3"}, false, 0, {}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const char* arg : c.args)
            joined += std::string(" ") + arg;
        // Names the failing case's arguments in the test output, since one test walks every case.
        SCOPED_TRACE("args:" + joined);
        IdleOptions options;
        std::string error;
        bool accepted = parse(c.args, options, error);
        ASSERT_EQ(accepted, c.accepted) << error;
        if (accepted) {
            EXPECT_EQ(options.timeoutSeconds, c.timeout);
            EXPECT_EQ(options.command, c.command);
        } else {
            // A refusal must carry a message, and that message must fit on one line.
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

TEST(IdleOptions, DefaultSaverIsTheOneBesideThisProgram)
{
    // The test program's own directory stands in for the installation's.
    std::vector<std::string> command = defaultSaverCommand();
    char self[4096];
    // readlink does not terminate its result, so one byte is kept free for the terminator added
    // below.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    std::string directory(self);
    // Cutting at the last slash leaves the directory: for /build/tests/idle_test the expected
    // command is /build/tests/lunmere with the argument /s.
    directory.erase(directory.rfind('/'));
    EXPECT_EQ(command, (std::vector<std::string>{directory + "/lunmere", "/s"}));
}

} // namespace
