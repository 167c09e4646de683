// The built program run as a process, its descriptors and environment set
// up here: nothing of the test's own reaches it but what a case gives.

#include "by_case_name.h"
#include "owned.h"
#include "set_up.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

enum class In { EndOfFile, Closed, SilentPipe, FileWithData, PipeWithData };
enum class Out { Pipe, Closed, Full, PipeWithoutReader };
// The environment the program starts with: a user's usual one, none, a
// locale that is not installed, a language whose messages are installed,
// or one of some hundreds of kilobytes. Each is made here: the builder's
// own could hold anything, a library preloaded into every program (as
// faketime and reprotest do) among it.
enum class Env { Usual, Empty, MissingLocale, GermanMessages, Large };

// The command that starts the program: the emulator a cross build runs its
// programs under, if any, with its arguments, then the program's path.
const std::vector<std::string> palindromeCommand{PALINDROME_EMULATOR PALINDROME_BINARY};

// Where the C library keeps the German messages, strerror's among them.
const char* const germanMessages = "/usr/share/locale/de/LC_MESSAGES/libc.mo";

struct Outcome {
    std::vector<std::string> out;  // each write to standard output
    std::vector<std::string> err;  // each write to standard error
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

// Each packet left to read from a pipe in packet mode, up to its end.
std::vector<std::string> readPackets(int fd)
{
    std::vector<std::string> packets;
    std::array<char, PIPE_BUF> buffer{};  // holds the largest packet whole
    ssize_t got = 0;
    while (fd >= 0 && (got = read(fd, buffer.data(), buffer.size())) > 0) {
        packets.emplace_back(buffer.data(), static_cast<std::size_t>(got));
    }
    EXPECT_GE(got, 0) << "read: " << std::generic_category().message(errno);
    return packets;
}

// Both ends of a pipe, each closed when the pipe goes out of scope unless
// closed before. They close on exec too: the program gets only the ends
// that are dup2'd to it. With O_DIRECT the pipe is in packet mode: each
// write(2) to it is a packet, and each read(2) returns one.
class Pipe {
public:
    explicit Pipe(int flags = 0) { checkErrno(pipe2(ends_.data(), O_CLOEXEC | flags), "pipe2"); }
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

    // The same from a pipe in packet mode, write by write.
    std::vector<std::string> drainPackets()
    {
        std::vector<std::string> packets = readPackets(readEnd());
        closeReadEnd();
        return packets;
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
    // In the build's folder, not TMPDIR's: the build gives the only folder
    // it knows to be there and writable.
    FileWithData()
    {
        const std::string pattern = PALINDROME_SCRATCH_DIR "/palindrome-input-XXXXXX";
        std::string name = pattern;
        fd_ = mkostemp(name.data(), O_CLOEXEC);  // the program gets only the dup2'd copy
        checkErrno(fd_, "mkostemp " + pattern);
        try {
            checkErrno(unlink(name.data()), "unlink");
            const ssize_t written = write(fd_, inputData.data(), inputData.size());
            checkErrno(written, "write");
            EXPECT_EQ(written, static_cast<ssize_t>(inputData.size())) << "a short write";
            checkErrno(lseek(fd_, 0, SEEK_SET), "lseek");
        } catch (...) {
            close(fd_);
            throw;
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
    case Env::Usual:
        variables = {"PATH=/usr/bin:/bin", "HOME=/", "LANG=C.UTF-8"};
        break;
    case Env::Empty:
        break;
    case Env::MissingLocale:
        variables = {"LC_ALL=xx_YY.UTF-8", "LANG=xx_YY.UTF-8", "PATH=/usr/bin:/bin"};
        break;
    case Env::GermanMessages:  // a locale every system has; messages in German
        variables = {"LC_ALL=C.UTF-8", "LANGUAGE=de", "PATH=/usr/bin:/bin"};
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

// posix_spawn's file actions, each added or refused at once; destroyed
// when they go out of scope.
class FileActions {
public:
    void open(int fd, const char* path, int flags)
    {
        check(posix_spawn_file_actions_addopen(actions_.get(), fd, path, flags, 0),
              "posix_spawn_file_actions_addopen");
    }
    void close(int fd)
    {
        check(posix_spawn_file_actions_addclose(actions_.get(), fd),
              "posix_spawn_file_actions_addclose");
    }
    void dup2(int fd, int target)
    {
        check(posix_spawn_file_actions_adddup2(actions_.get(), fd, target),
              "posix_spawn_file_actions_adddup2");
    }

    [[nodiscard]] const posix_spawn_file_actions_t* get() const { return actions_.get(); }

private:
    Owned<posix_spawn_file_actions_t> actions_{
        posix_spawn_file_actions_init, "posix_spawn_file_actions_init",
        posix_spawn_file_actions_destroy, "posix_spawn_file_actions_destroy"};
};

// posix_spawn's attributes: every signal at its default action but those
// given, and the signal mask empty. Destroyed when they go out of scope.
class SpawnAttributes {
public:
    explicit SpawnAttributes(const std::vector<int>& keptSignals)
    {
        sigset_t signals;
        checkErrno(sigemptyset(&signals), "sigemptyset");
        check(posix_spawnattr_setsigmask(attributes_.get(), &signals),
              "posix_spawnattr_setsigmask");
        checkErrno(sigfillset(&signals), "sigfillset");
        for (const int kept : keptSignals) {
            checkErrno(sigdelset(&signals, kept), "sigdelset");
        }
        check(posix_spawnattr_setsigdefault(attributes_.get(), &signals),
              "posix_spawnattr_setsigdefault");
        check(posix_spawnattr_setflags(attributes_.get(),
                                       POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
              "posix_spawnattr_setflags");
    }

    [[nodiscard]] const posix_spawnattr_t* get() const { return attributes_.get(); }

private:
    Owned<posix_spawnattr_t> attributes_{posix_spawnattr_init, "posix_spawnattr_init",
                                         posix_spawnattr_destroy, "posix_spawnattr_destroy"};
};

// SIGPIPE ignored in this process while in scope, when asked: ignored is the
// one disposition a program inherits through exec.
class SigpipeIgnored {
public:
    explicit SigpipeIgnored(bool ignore) : ignored_(ignore)
    {
        if (ignored_) {
            struct sigaction ignoring = {};
            ignoring.sa_handler = SIG_IGN;
            checkErrno(sigaction(SIGPIPE, &ignoring, &previous_), "sigaction");
        }
    }
    ~SigpipeIgnored()
    {
        if (ignored_ && sigaction(SIGPIPE, &previous_, nullptr) != 0) {
            expectSucceeded(errno, "sigaction");
        }
    }
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;
    SigpipeIgnored(SigpipeIgnored&&) = delete;
    SigpipeIgnored& operator=(SigpipeIgnored&&) = delete;

private:
    bool ignored_;
    struct sigaction previous_ = {};
};

void setUpOutput(FileActions& actions, int target, Out how, Pipe& pipe)
{
    switch (how) {
    case Out::Pipe:
        actions.dup2(pipe.writeEnd(), target);
        break;
    case Out::PipeWithoutReader:
        pipe.closeReadEnd();
        actions.dup2(pipe.writeEnd(), target);
        break;
    case Out::Closed:
        actions.close(target);
        break;
    case Out::Full:
        actions.open(target, "/dev/full", O_WRONLY);
        break;
    }
}

// How the program is started, and what it must do.
struct Case : NamedCase {
    std::vector<std::string> args;
    In in;
    Out out;
    Out err;
    Env env;
    bool ignoreSigpipe;  // as under `trap '' PIPE`; else SIGPIPE starts at its default
    std::vector<std::string> expectedOut;  // each write, in order
    std::vector<std::string> expectedErr;  // each write, in order
    std::string expectedStatus;
    std::string expectedInputLeft;
};

// Runs `command`, with the case's arguments after it, as the case says.
// Every signal starts at its default action, whatever this test program
// inherited, but SIGPIPE when the case ignores it; the signal mask starts
// empty. A set-up step that fails throws, and the case fails with the
// step's name and reason.
//
// Standard output and error, when pipes, are pipes in packet mode: the
// outcome shows each write(2) to them as it was made.
Outcome run(const std::vector<std::string>& command, const Case& c)
{
    Pipe input;
    Pipe output(O_DIRECT);
    Pipe error(O_DIRECT);
    std::optional<FileWithData> file;
    FileActions actions;
    switch (c.in) {
    case In::EndOfFile:
        actions.open(0, "/dev/null", O_RDONLY);
        break;
    case In::Closed:
        actions.close(0);
        break;
    case In::SilentPipe:  // the write end stays open here, and nothing is written
        actions.dup2(input.readEnd(), 0);
        break;
    case In::PipeWithData: {
        const ssize_t written = write(input.writeEnd(), inputData.data(), inputData.size());
        checkErrno(written, "write");
        EXPECT_EQ(written, static_cast<ssize_t>(inputData.size())) << "a short write";
        actions.dup2(input.readEnd(), 0);
        break;
    }
    case In::FileWithData:
        actions.dup2(file.emplace().fd(), 0);
        break;
    }
    setUpOutput(actions, 1, c.out, output);
    setUpOutput(actions, 2, c.err, error);

    std::vector<int> keptSignals;
    if (c.ignoreSigpipe) {
        keptSignals.push_back(SIGPIPE);
    }
    const SpawnAttributes attributes(keptSignals);

    std::vector<std::string> words = command;
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv = pointersTo(words);
    std::vector<std::string> variables = environmentFor(c.env);
    std::vector<char*> envp = pointersTo(variables);

    pid_t pid = 0;
    {
        const SigpipeIgnored sigpipe(c.ignoreSigpipe);
        check(posix_spawn(&pid, argv[0], actions.get(), attributes.get(), argv.data(), envp.data()),
              "posix_spawn");
    }
    output.closeWriteEnd();
    error.closeWriteEnd();

    Outcome run;
    run.status = waitFor(pid);
    run.out = output.drainPackets();
    run.err = error.drainPackets();
    if (c.in == In::PipeWithData) {
        input.closeWriteEnd();
        run.inputLeft = input.drain();
    } else if (c.in == In::FileWithData) {
        run.inputLeft = readAll(file->fd());
    }
    return run;
}

// Runs commands as a case says.
class Spawning : public testing::Test {
protected:
    // A test runner may start this program with SIGCHLD ignored, and then
    // no child could be waited for.
    static void SetUpTestSuite()
    {
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        ASSERT_EQ(sigaction(SIGCHLD, &byDefault, nullptr), 0)
            << "sigaction: " << std::generic_category().message(errno);
    }

    static void expectEndsAsExpected(const std::vector<std::string>& command, const Case& c)
    {
        const Outcome outcome = run(command, c);
        EXPECT_EQ(outcome.out, c.expectedOut) << "each write to standard output";
        EXPECT_EQ(outcome.err, c.expectedErr) << "each write to standard error";
        EXPECT_EQ(outcome.status, c.expectedStatus);
        EXPECT_EQ(outcome.inputLeft, c.expectedInputLeft) << "left unread on standard input";
    }
};

// What shows the verdict or a diagnostic to be one write is the packet mode
// of the pipes: a command that writes a line in two must be seen to make
// two writes, on standard output and on standard error alike. The shell
// runs without the emulator, as a program of this machine.
TEST_F(Spawning, ShowsEachWriteApart)
{
    // clang-format off
    const Case twoWrites{{"TwoWrites"}, {}, In::EndOfFile, Out::Pipe, Out::Pipe, Env::Usual, false,
                         {"racecar", " is a palindrome.\n"}, {"palindrome: ", "write error\n"},
                         "exit 0", ""};
    // clang-format on
    expectEndsAsExpected({"/bin/sh", "-c",
                          "printf racecar; printf ' is a palindrome.\\n'; "
                          "printf 'palindrome: ' >&2; printf 'write error\\n' >&2"},
                         twoWrites);
}

class Palindrome : public Spawning, public testing::WithParamInterface<Case> {};

TEST_P(Palindrome, EndsAsExpected)
{
    const Case& c = GetParam();
    if (c.env == Env::GermanMessages && access(germanMessages, F_OK) != 0) {
        GTEST_SKIP() << "no " << germanMessages
                     << " (Debian: libc-l10n): a program that took its language from the "
                        "environment would pass here too";
    }
    expectEndsAsExpected(palindromeCommand, c);
}

const std::vector<std::string> verdict{"racecar is a palindrome.\n"};

std::vector<std::string> diagnostic(const std::string& reason)
{
    return {"palindrome: write error: " + reason + "\n"};
}

// The verdict and a diagnostic are each one write: each line expected is
// one.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, Palindrome,
    testing::Values(
        Case{{"WritesTheVerdictLine"}, {}, In::EndOfFile, Out::Pipe, Out::Pipe, Env::Usual, false,
             verdict, {}, "exit 0", ""},
        Case{{"IgnoresItsArguments"}, {"--help", "-n", "abc", ""}, In::EndOfFile, Out::Pipe, Out::Pipe,
             Env::Usual, false, verdict, {}, "exit 0", ""},
        Case{{"RunsWithStandardInputClosed"}, {}, In::Closed, Out::Pipe, Out::Pipe, Env::Usual, false,
             verdict, {}, "exit 0", ""},
        Case{{"NeverWaitsOnStandardInput"}, {}, In::SilentPipe, Out::Pipe, Out::Pipe, Env::Usual,
             false, verdict, {}, "exit 0", ""},
        Case{{"LeavesAFileOnStandardInputUnread"}, {}, In::FileWithData, Out::Pipe, Out::Pipe,
             Env::Usual, false, verdict, {}, "exit 0", inputData},
        Case{{"LeavesAPipeOnStandardInputUnread"}, {}, In::PipeWithData, Out::Pipe, Out::Pipe,
             Env::Usual, false, verdict, {}, "exit 0", inputData},
        Case{{"RunsWithAnEmptyEnvironment"}, {}, In::EndOfFile, Out::Pipe, Out::Pipe, Env::Empty, false,
             verdict, {}, "exit 0", ""},
        Case{{"IgnoresALocaleThatIsNotInstalled"}, {}, In::EndOfFile, Out::Pipe, Out::Pipe,
             Env::MissingLocale, false, verdict, {}, "exit 0", ""},
        Case{{"IgnoresALanguageWhoseMessagesAreInstalled"}, {}, In::EndOfFile, Out::Full, Out::Pipe,
             Env::GermanMessages, false, {}, diagnostic("No space left on device"), "exit 1", ""},
        Case{{"RunsWithALargeEnvironment"}, {}, In::EndOfFile, Out::Pipe, Out::Pipe, Env::Large, false,
             verdict, {}, "exit 0", ""},
        Case{{"ReportsAFullDevice"}, {}, In::EndOfFile, Out::Full, Out::Pipe, Env::Usual, false, {},
             diagnostic("No space left on device"), "exit 1", ""},
        Case{{"ReportsAClosedStandardOutput"}, {}, In::EndOfFile, Out::Closed, Out::Pipe, Env::Usual,
             false, {}, diagnostic("Bad file descriptor"), "exit 1", ""},
        Case{{"FailsWhenStandardErrorFailsToo"}, {}, In::EndOfFile, Out::Full, Out::Full, Env::Usual,
             false, {}, {}, "exit 1", ""},
        Case{{"IsEndedBySigpipeWhenTheReaderHasGone"}, {}, In::EndOfFile, Out::PipeWithoutReader,
             Out::Pipe, Env::Usual, false, {}, {}, "killed by PIPE", ""},
        Case{{"IsEndedBySigpipeWhenStandardErrorHasNoReader"}, {}, In::EndOfFile, Out::Full,
             Out::PipeWithoutReader, Env::Usual, false, {}, {}, "killed by PIPE", ""},
        Case{{"ReportsABrokenPipeWhenSigpipeIsIgnored"}, {}, In::EndOfFile, Out::PipeWithoutReader,
             Out::Pipe, Env::Usual, true, {}, diagnostic("Broken pipe"), "exit 1", ""},
        Case{{"FailsWhenStandardErrorHasNoReaderAndSigpipeIsIgnored"}, {}, In::EndOfFile, Out::Full,
             Out::PipeWithoutReader, Env::Usual, true, {}, {}, "exit 1", ""}),
    ByCaseName());
// clang-format on

}  // namespace
