// Running another program from a test: its exit, its output, a program that cannot start and
// one that outruns its time. The tests that run children trust these answers to tell a
// failed child from a passed one.
#include "CorvaloApp/Tests/AppTestSupport.hpp"

#include <sys/wait.h>

namespace corvalo::test {
namespace {

using namespace std::chrono_literals;

// Each row hands a one-line script to /bin/sh. The "exit 3" row still expects "before\n": a
// failing exit code must not cost the output written ahead of it.
TEST(RunProgram, TellsHowTheProgramEndedAndWhatItWrote) {
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> arguments;
        // The rows that leave this empty get by with echo, printf and exit, which the usual shells
        // have built in, so no PATH is needed.
        std::vector<std::string> environment;
        bool succeeded;
        int exitCode;
        std::string output;
    } cases[] = {
        {"exit 0 with output", "/bin/sh", {"-c", "printf 'one\\ntwo\\n'"}, {}, true, 0, "one\ntwo\n"},
        {"exit 3", "/bin/sh", {"-c", "echo before; exit 3"}, {}, false, 3, "before\n"},
        {"standard error is not gathered", "/bin/sh", {"-c", "echo out; echo err >&2"}, {}, true, 0, "out\n"},
        {"its environment is the one given",
         "/bin/sh",
         {"-c", "echo \"$QV_GIVEN\""},
         {"QV_GIVEN=given"},
         true,
         0,
         "given\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = runProgram(c.program, c.arguments, c.environment, 20s);
        EXPECT_EQ(run.succeeded(), c.succeeded);
        EXPECT_FALSE(run.timedOut);
        // WEXITSTATUS means something only for a normal exit, so the test stops here if a signal
        // ended the child.
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), c.exitCode);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST(RunProgram, AProgramThatCannotStartOrOutrunsItsTimeFails) {
    const ProgramRun missing = runProgram("/nowhere/no-such-program", {}, currentEnvironment());
    EXPECT_FALSE(missing.succeeded());
    // No child ran, so there is no wait status to decode; -1 marks that, and the reason is in the
    // output.
    EXPECT_EQ(missing.status, -1);
    EXPECT_NE(missing.output.find("could not start /nowhere/no-such-program"), std::string::npos) << missing.output;

    const auto start = std::chrono::steady_clock::now();
    // With exec, sleep takes over the shell's own process, so ending that process ends the sleep
    // too, and no grandchild is left holding the output open.
    const ProgramRun slow = runProgram("/bin/sh", {"-c", "echo started; exec sleep 30"}, currentEnvironment(), 300ms);
    // The bound lies far above the 300 ms limit and far below the 30 s sleep, so it fails if the
    // call waits for the child to finish by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_FALSE(slow.succeeded());
    EXPECT_TRUE(WIFSIGNALED(slow.status)) << slow.status;
    EXPECT_EQ(slow.output, "started\n") << "what it wrote before";
}

} // namespace
} // namespace corvalo::test
