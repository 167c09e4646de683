// The built program run as a process, its descriptors set up here.

#include "by_case_name.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

enum class In { EndOfFile, Closed, SilentPipe, FileWithData, PipeWithData };
enum class Out { Pipe, Closed, Full, PipeWithoutReader };
// The environment the program starts with: this one, none, a locale that is
// not installed, or one of some hundreds of kilobytes.
enum class Env { Inherited, Empty, MissingLocale, Large };

struct Outcome {
    std::string out;
    std::string err;
    std::string status;
    std::string inputLeft;  // what standard input still held after the run
};

// What a standard input with data holds.
const std::string inputData = "racecar\nabc\n";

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

// All that is left to read from fd, up to its end.
std::string readAll(int fd)
{
    std::string text;
    std::array<char, 256> buffer{};
    ssize_t got = 0;
    while (fd >= 0 && (got = read(fd, buffer.data(), buffer.size())) > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    EXPECT_GE(got, 0) << "read: " << std::generic_category().message(errno);
    return text;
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
        std::string text = readAll(readEnd());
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

// A regular file holding inputData, open for reading at offset 0; the
// program shares the offset, so a read by it would move what is left.
class FileWithData {
public:
    FileWithData()
    {
        std::array<char, 32> name{"/tmp/palindrome-input-XXXXXX"};
        fd_ = mkostemp(name.data(), O_CLOEXEC);  // the program gets only the dup2'd copy
        EXPECT_GE(fd_, 0) << "mkostemp: " << std::generic_category().message(errno);
        if (fd_ >= 0) {
            unlink(name.data());
            const auto size = static_cast<ssize_t>(inputData.size());
            EXPECT_EQ(write(fd_, inputData.data(), inputData.size()), size);
            EXPECT_EQ(lseek(fd_, 0, SEEK_SET), 0);
        }
    }
    ~FileWithData()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileWithData(const FileWithData&) = delete;
    FileWithData& operator=(const FileWithData&) = delete;
    FileWithData(FileWithData&&) = delete;
    FileWithData& operator=(FileWithData&&) = delete;

    [[nodiscard]] int fd() const { return fd_; }

private:
    int fd_ = -1;
};

std::vector<std::string> environmentFor(Env env)
{
    std::vector<std::string> variables;
    switch (env) {
    case Env::Inherited:
        for (char** v = environ; *v != nullptr; ++v) {
            variables.emplace_back(*v);
        }
        break;
    case Env::Empty:
        break;
    case Env::MissingLocale:
        variables = {"LC_ALL=xx_YY.UTF-8", "LANG=xx_YY.UTF-8", "PATH=/usr/bin:/bin"};
        break;
    case Env::Large:  // 300 variables of 1 KiB each
        for (int i = 0; i < 300; ++i) {
            variables.push_back("PALINDROME_TEST_" + std::to_string(i) + "=" +
                                std::string(1024, 'x'));
        }
        break;
    }
    return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), pointers.begin(),
                   [](std::string& word) { return word.data(); });
    return pointers;
}

// Waits for the program to end, for ten seconds at most: the output is far
// smaller than a pipe's buffer, so if it has not ended by then it is waiting
// on input. A wait that fails is reported, never read as a status.
std::string waitFor(pid_t pid)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            return describe(status);
        }
        if (waited < 0 && errno != EINTR) {
            const std::string reason = std::generic_category().message(errno);
            ADD_FAILURE() << "waitpid: " << reason;
            return "wait failed: " + reason;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end by itself";
            return "killed after ten seconds";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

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

// How the program is started, and what it must do.
struct Case {
    const char* name;
    std::vector<std::string> args;
    In in;
    Out out;
    Out err;
    Env env;
    bool ignoreSigpipe;  // as under `trap '' PIPE`; else SIGPIPE starts at its default
    std::string expectedOut;
    std::string expectedErr;
    std::string expectedStatus;
    std::string expectedInputLeft;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

// Runs the program as the case says. Every signal starts at its default
// action, whatever this test program inherited, but SIGPIPE when the case
// ignores it; the signal mask starts empty.
Outcome runPalindrome(const Case& c)
{
    Pipe input;
    Pipe output;
    Pipe error;
    FileWithData file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (c.in) {
    case In::EndOfFile:
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        break;
    case In::Closed:
        posix_spawn_file_actions_addclose(&actions, 0);
        break;
    case In::SilentPipe:  // the write end stays open here, and nothing is written
        posix_spawn_file_actions_adddup2(&actions, input.readEnd(), 0);
        break;
    case In::PipeWithData:
        EXPECT_EQ(write(input.writeEnd(), inputData.data(), inputData.size()),
                  static_cast<ssize_t>(inputData.size()));
        posix_spawn_file_actions_adddup2(&actions, input.readEnd(), 0);
        break;
    case In::FileWithData:
        posix_spawn_file_actions_adddup2(&actions, file.fd(), 0);
        break;
    }
    setUpOutput(&actions, 1, c.out, output);
    setUpOutput(&actions, 2, c.err, error);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    if (c.ignoreSigpipe) {
        sigdelset(&signals, SIGPIPE);
    }
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Ignored is the one disposition the program inherits through exec.
    struct sigaction previous = {};
    if (c.ignoreSigpipe) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
    }

    std::vector<std::string> words{PALINDROME_BINARY};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv = pointersTo(words);
    std::vector<std::string> variables = environmentFor(c.env);
    std::vector<char*> envp = pointersTo(variables);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, PALINDROME_BINARY, &actions, &attributes, argv.data(), envp.data());
    if (c.ignoreSigpipe) {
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

    Outcome run;
    run.status = waitFor(pid);
    run.out = output.drain();
    run.err = error.drain();
    if (c.in == In::PipeWithData) {
        input.closeWriteEnd();
        run.inputLeft = input.drain();
    } else if (c.in == In::FileWithData) {
        run.inputLeft = readAll(file.fd());
    }
    return run;
}

class Palindrome : public testing::TestWithParam<Case> {
protected:
    // A test runner may start this program with SIGCHLD ignored, and then
    // no child could be waited for.
    static void SetUpTestSuite()
    {
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        ASSERT_EQ(sigaction(SIGCHLD, &byDefault, nullptr), 0);
    }
};

TEST_P(Palindrome, EndsAsExpected)
{
    const Case& c = GetParam();
    const Outcome run = runPalindrome(c);
    EXPECT_EQ(run.out, c.expectedOut);
    EXPECT_EQ(run.err, c.expectedErr);
    EXPECT_EQ(run.status, c.expectedStatus);
    EXPECT_EQ(run.inputLeft, c.expectedInputLeft) << "left unread on standard input";
}

const std::string verdict = "racecar is a palindrome.\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, Palindrome,
    testing::Values(
        Case{"WritesTheVerdictLine", {}, In::EndOfFile, Out::Pipe, Out::Pipe, Env::Inherited, false,
             verdict, "", "exit 0", ""},
        Case{"IgnoresItsArguments", {"--help", "-n", "abc", ""}, In::EndOfFile, Out::Pipe, Out::Pipe,
             Env::Inherited, false, verdict, "", "exit 0", ""},
        Case{"RunsWithStandardInputClosed", {}, In::Closed, Out::Pipe, Out::Pipe, Env::Inherited, false,
             verdict, "", "exit 0", ""},
        Case{"NeverWaitsOnStandardInput", {}, In::SilentPipe, Out::Pipe, Out::Pipe, Env::Inherited, false,
             verdict, "", "exit 0", ""},
        Case{"LeavesAFileOnStandardInputUnread", {}, In::FileWithData, Out::Pipe, Out::Pipe,
             Env::Inherited, false, verdict, "", "exit 0", inputData},
        Case{"LeavesAPipeOnStandardInputUnread", {}, In::PipeWithData, Out::Pipe, Out::Pipe,
             Env::Inherited, false, verdict, "", "exit 0", inputData},
        Case{"RunsWithAnEmptyEnvironment", {}, In::EndOfFile, Out::Pipe, Out::Pipe, Env::Empty, false,
             verdict, "", "exit 0", ""},
        Case{"IgnoresALocaleThatIsNotInstalled", {}, In::EndOfFile, Out::Pipe, Out::Pipe,
             Env::MissingLocale, false, verdict, "", "exit 0", ""},
        Case{"RunsWithALargeEnvironment", {}, In::EndOfFile, Out::Pipe, Out::Pipe, Env::Large, false,
             verdict, "", "exit 0", ""},
        Case{"ReportsAFullDevice", {}, In::EndOfFile, Out::Full, Out::Pipe, Env::Inherited, false, "",
             "palindrome: write error: No space left on device\n", "exit 1", ""},
        Case{"ReportsAClosedStandardOutput", {}, In::EndOfFile, Out::Closed, Out::Pipe, Env::Inherited,
             false, "", "palindrome: write error: Bad file descriptor\n", "exit 1", ""},
        Case{"FailsWhenStandardErrorFailsToo", {}, In::EndOfFile, Out::Full, Out::Full, Env::Inherited,
             false, "", "", "exit 1", ""},
        Case{"IsEndedBySigpipeWhenTheReaderHasGone", {}, In::EndOfFile, Out::PipeWithoutReader, Out::Pipe,
             Env::Inherited, false, "", "", "killed by PIPE", ""},
        Case{"IsEndedBySigpipeWhenStandardErrorHasNoReader", {}, In::EndOfFile, Out::Full,
             Out::PipeWithoutReader, Env::Inherited, false, "", "", "killed by PIPE", ""},
        Case{"ReportsABrokenPipeWhenSigpipeIsIgnored", {}, In::EndOfFile, Out::PipeWithoutReader,
             Out::Pipe, Env::Inherited, true, "", "palindrome: write error: Broken pipe\n", "exit 1", ""}),
    ByCaseName());
// clang-format on

}  // namespace
