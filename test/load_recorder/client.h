#ifndef PALINDROME_TEST_LOAD_RECORDER_CLIENT_H
#define PALINDROME_TEST_LOAD_RECORDER_CLIENT_H

// The program's side of the load recorder: the requests of requests.h, as
// a program run under qemu with the recorder makes them, and its reports
// read back.

#include "../set_up.h"
#include "requests.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Runs of bytes of a window, each the offsets of its first byte and of the
// byte past its last, in order.
using Runs = std::vector<std::pair<std::size_t, std::size_t>>;

// The load recorder, asked for once: a file it reports to, and whether it
// answered. Without it the requests go unanswered and nothing is watched.
class LoadRecorder {
public:
    LoadRecorder() : report_(memfd_create("load-recorder-report", MFD_CLOEXEC))
    {
        checkErrno(report_, "memfd_create");
        request(LOAD_RECORDER_OPEN, static_cast<std::uintptr_t>(report_), sizeof(void*));
        const std::string hello = contents();
        present_ = hello == LOAD_RECORDER_HELLO;
        if (!present_ && !hello.empty()) {
            throw std::runtime_error("the load recorder answered \"" + hello + "\"");
        }
    }
    LoadRecorder(const LoadRecorder&) = delete;
    LoadRecorder& operator=(const LoadRecorder&) = delete;
    LoadRecorder(LoadRecorder&&) = delete;
    LoadRecorder& operator=(LoadRecorder&&) = delete;
    ~LoadRecorder() { close(report_); }

    [[nodiscard]] bool present() const { return present_; }

    // Records which of the `size` bytes at `data` the program loads, from
    // now on.
    void watch(const char* data, std::size_t size) const
    {
        if (present_) {
            // An old report must not pass for the next one.
            checkErrno(ftruncate(report_, 0), "ftruncate");
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the address is asked for
            request(LOAD_RECORDER_WATCH, reinterpret_cast<std::uintptr_t>(data), size);
        }
    }

    // The runs of bytes watched that the program loaded since, as offsets
    // from the first; none without the recorder.
    Runs loaded()
    {
        if (!present_) {
            return {};
        }
        request(LOAD_RECORDER_REPORT, 0, 0);
        const std::string report = contents();
        const auto malformed = [&] {
            return std::runtime_error("the load recorder reported \"" + report + "\"");
        };
        // Lines of two decimal numbers, then the end line: read with
        // strtoull, which costs a run under qemu far less than a stream.
        const std::string_view endLine = LOAD_RECORDER_END;
        const std::string_view text = report;
        if (text.size() < endLine.size() || text.substr(text.size() - endLine.size()) != endLine) {
            throw malformed();  // cut short
        }
        const char* at = report.c_str();
        const char* const runsEnd = at + (text.size() - endLine.size());
        Runs runs;
        while (at < runsEnd) {
            char* parsed = nullptr;
            const auto first = static_cast<std::size_t>(std::strtoull(at, &parsed, 10));
            if (parsed == at || *parsed != ' ') {
                throw malformed();
            }
            at = parsed + 1;
            const auto past = static_cast<std::size_t>(std::strtoull(at, &parsed, 10));
            if (parsed == at || *parsed != '\n') {
                throw malformed();
            }
            at = parsed + 1;
            runs.emplace_back(first, past);
        }
        return runs;
    }

private:
    // getpid ignores the arguments; the recorder reads them on the way in.
    // Each a long or as wide, as syscall takes them.
    static void request(long what, std::uintptr_t first, std::uintptr_t second)
    {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): syscall is the request
        syscall(SYS_getpid, long{LOAD_RECORDER_MARK}, what, first, second);
    }

    // What the recorder last wrote.
    [[nodiscard]] std::string contents() const
    {
        std::string text;
        std::array<char, 4096> buffer{};
        ssize_t got = 0;
        while ((got = pread(report_, buffer.data(), buffer.size(),
                            static_cast<off_t>(text.size()))) > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(got));
        }
        checkErrno(got, "pread");
        return text;
    }

    int report_;
    bool present_ = false;
};

#endif
