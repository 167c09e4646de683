// The built program run as a process, its descriptors set up here.

#include "by_case_name.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

enum class In { EndOfFile, Closed, SilentPipe };
enum class Out { Pipe, Closed, Full, PipeWithoutReader };

struct Outcome {
    std::string out;
    std::string err;
    std::string status;
};

std::string describe(int status)
{
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + sigabbrev_np(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

// Both ends of a pipe, each closed when the pipe goes out of scope unless
// closed before. They close on exec too: the program gets only the ends
// that are dup2'd to it.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(ends_.data(), O_CLOEXEC), 0); }
    ~Pipe()
    {
        closeReadEnd();
        closeWriteEnd();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&&) = delete;
    Pipe& operator=(Pipe&&) = delete;

    [[nodiscard]] int readEnd() const { return ends_[0]; }
    [[nodiscard]] int writeEnd() const { return ends_[1]; }
    void closeReadEnd() { closeEnd(ends_[0]); }
    void closeWriteEnd() { closeEnd(ends_[1]); }

    // All that was written, once every write end is closed.
    std::string drain()
    {
        std::string text;
        std::array<char, 256> buffer{};
        ssize_t got = 0;
        while (readEnd() >= 0 && (got = read(readEnd(), buffer.data(), buffer.size())) > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(got));
        }
        closeReadEnd();
        return text;
    }

private:
    static void closeEnd(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }

    std::array<int, 2> ends_{-1, -1};
};

void setUpOutput(posix_spawn_file_actions_t* actions, int target, Out how, Pipe& pipe)
{
    switch (how) {
    case Out::Pipe:
        posix_spawn_file_actions_adddup2(actions, pipe.writeEnd(), target);
        break;
    case Out::PipeWithoutReader:
        pipe.closeReadEnd();
        posix_spawn_file_actions_adddup2(actions, pipe.writeEnd(), target);
        break;
    case Out::Closed:
        posix_spawn_file_actions_addclose(actions, target);
        break;
    case Out::Full:
        posix_spawn_file_actions_addopen(actions, target, "/dev/full", O_WRONLY, 0);
        break;
    }
}

// Runs the program with the given arguments and descriptors. SIGPIPE starts
// at its default action unless ignoreSigpipe, as under `trap '' PIPE`.
Outcome runPalindrome(const std::vector<std::string>& args, In in, Out out, Out err,
                      bool ignoreSigpipe = false)
{
    Pipe input;
    Pipe output;
    Pipe error;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (in) {
    case In::EndOfFile:
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        break;
    case In::Closed:
        posix_spawn_file_actions_addclose(&actions, 0);
        break;
    case In::SilentPipe:  // the write end stays open here, and nothing is written
        posix_spawn_file_actions_adddup2(&actions, input.readEnd(), 0);
        break;
    }
    setUpOutput(&actions, 1, out, output);
    setUpOutput(&actions, 2, err, error);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | (ignoreSigpipe ? 0 : POSIX_SPAWN_SETSIGDEF));
    struct sigaction previous = {};
    if (ignoreSigpipe) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
    }

    std::vector<std::string> words{PALINDROME_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](std::string& word) { return word.data(); });

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, PALINDROME_BINARY, &actions, &attributes, argv.data(), environ);
    if (ignoreSigpipe) {
        sigaction(SIGPIPE, &previous, nullptr);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn: " << std::generic_category().message(spawned);
        return {};
    }
    output.closeWriteEnd();
    error.closeWriteEnd();

    // The output is far smaller than a pipe's buffer, so the program never
    // waits on us; if it has not ended in ten seconds it is waiting on input.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end by itself";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Outcome run;
    run.status = describe(status);
    run.out = output.drain();
    run.err = error.drain();
    return run;
}

const std::string verdict = "racecar is a palindrome.\n";

struct Case {
    const char* name;
    std::vector<std::string> args;
    In in;
    Out out;
    Out err;
    bool ignoreSigpipe;
    std::string expectedOut;
    std::string expectedErr;
    std::string expectedStatus;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

class Palindrome : public testing::TestWithParam<Case> {};

TEST_P(Palindrome, EndsAsExpected)
{
    const Case& c = GetParam();
    const Outcome run = runPalindrome(c.args, c.in, c.out, c.err, c.ignoreSigpipe);
    EXPECT_EQ(run.out, c.expectedOut);
    EXPECT_EQ(run.err, c.expectedErr);
    EXPECT_EQ(run.status, c.expectedStatus);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, Palindrome,
    testing::Values(
        Case{"WritesTheVerdictLine", {}, In::EndOfFile, Out::Pipe, Out::Pipe, false, verdict, "", "exit 0"},
        Case{"IgnoresItsArguments", {"--help", "-n", "abc", ""}, In::EndOfFile, Out::Pipe, Out::Pipe,
             false, verdict, "", "exit 0"},
        Case{"RunsWithStandardInputClosed", {}, In::Closed, Out::Pipe, Out::Pipe, false, verdict, "", "exit 0"},
        Case{"NeverWaitsOnStandardInput", {}, In::SilentPipe, Out::Pipe, Out::Pipe, false, verdict, "",
             "exit 0"},
        Case{"ReportsAFullDevice", {}, In::EndOfFile, Out::Full, Out::Pipe, false, "",
             "palindrome: write error: No space left on device\n", "exit 1"},
        Case{"ReportsAClosedStandardOutput", {}, In::EndOfFile, Out::Closed, Out::Pipe, false, "",
             "palindrome: write error: Bad file descriptor\n", "exit 1"},
        Case{"FailsWhenStandardErrorFailsToo", {}, In::EndOfFile, Out::Full, Out::Full, false, "", "",
             "exit 1"},
        Case{"IsEndedBySigpipeWhenTheReaderHasGone", {}, In::EndOfFile, Out::PipeWithoutReader, Out::Pipe,
             false, "", "", "killed by PIPE"},
        Case{"ReportsABrokenPipeWhenSigpipeIsIgnored", {}, In::EndOfFile, Out::PipeWithoutReader,
             Out::Pipe, true, "", "palindrome: write error: Broken pipe\n", "exit 1"}),
    ByCaseName());
// clang-format on

}  // namespace
