// isPalindrome against the usual ways of writing the same test in C++, and
// as the usual builds compile it, in bytes per second and per core cycle,
// beside the limits of the core and of its memory measured in the same run:
// what is measured, at which lengths, and the run's progress.
// How each run samples is in sampling.h, the limits in limits.cpp, the
// peers in peers.cpp.

#include "bench_limits.h"
#include "measure.h"
#include "palindrome.h"
#include "peers.h"
#include "sampling.h"
#include "workloads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t smallest = 16;
constexpr std::int64_t largest = std::int64_t{256} << 20;
constexpr std::int64_t longestCopy = std::int64_t{1} << 20;
static_assert(longestCopy < measure::piecesFrom, "copyReversed is timed whole");
// Deeper recursion than this can overflow the stack in a build that keeps the frames.
constexpr std::int64_t deepestRecursion = std::int64_t{64} << 10;
// Beyond this, a call costs nothing measurable against the range it reads.
constexpr std::int64_t longestCalled = 4'096;

// Every length from the smallest to the largest, four times apart.
void allLengths(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(4)->Range(smallest, largest)->UseManualTime();
}

// Where the usual builds and the limits beside them are measured: where
// placement showed most, where the rounds give way to the blocks, each
// cache level, and far beyond the caches.
const std::array<std::int64_t, 8> buildLengths{
    64, 256, 1'024, 4'096, 16'384, std::int64_t{64} << 10, std::int64_t{4} << 20, largest};

void buildLengthsFrom(benchmark::internal::Benchmark* b, std::int64_t shortest)
{
    for (const std::int64_t n : buildLengths) {
        if (n >= shortest) {
            b->Arg(n);
        }
    }
    b->UseManualTime();
}

// The value of a field of /proc/cpuinfo for the first processor, or "".
std::string cpuInfo(const std::string& field)
{
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && line.compare(0, field.size(), field) == 0 &&
            line.find_first_not_of(" \t", field.size()) == colon) {
            return line.substr(std::min(colon + 2, line.size()));
        }
    }
    return "";
}

}  // namespace

// The usual builds, each copy linked after a pad of its own. The build
// system lists them as USUAL_BUILD(symbol, "label", pad).
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_BUILD(symbol, label, pad) bool symbol(const std::string& w, int start, int end);
#include "usual_builds.inc"
#undef USUAL_BUILD

// The peers the usual builds compile, each copy after a pad of its own,
// listed as USUAL_PEER(symbol, "label", "build label", pad).
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_PEER(symbol, label, build, pad) bool symbol(const std::string& w, int start, int end);
#include "usual_peers.inc"
#undef USUAL_PEER

namespace {

// Each under its label and its build's: "index loop (g++ -O2)".
struct UsualPeer {
    measure::Test test;
    const char* label;
    const char* build;
};
const std::array usualPeers{
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_PEER(symbol, label, build, pad) UsualPeer{symbol, label, build},
#include "usual_peers.inc"
#undef USUAL_PEER
};

const std::array usualBuilds{
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list is generated
#define USUAL_BUILD(symbol, label, pad) \
    measure::Copy{measure::wholePalindrome<symbol>, symbol, label},
#include "usual_builds.inc"
#undef USUAL_BUILD
};

// A copy under its label and the place, within a 64-byte line, where the
// linker put it: "g++ -O2 @16".
std::string placedName(const measure::Copy& copy)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): its address is what is asked
    const auto address = reinterpret_cast<std::uintptr_t>(copy.test);
    return std::string(copy.label) + " @" + std::to_string(address % 64);
}

// Each copy under its placed name. A copy aligned more strictly than its
// pad lands where another one is already, and is measured once.
template <class Copies, class Lengths>
void registerCopies(const Copies& copies, Lengths lengths)
{
    std::vector<std::string> names;
    for (const measure::Copy& copy : copies) {
        std::string name = placedName(copy);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            continue;
        }
        lengths(benchmark::RegisterBenchmark(name.c_str(), copy.measure));
        names.push_back(std::move(name));
    }
}

// What the callers' workloads call: the program as built, each usual build
// and the peers it compiles, the benchmark's own peers, each at each
// placement, and the first pair alone as a floor.
const std::vector<workloads::Callee>& workloadCallees()
{
    static std::vector<workloads::Callee> callees;
    if (callees.empty()) {
        callees.push_back({isPalindrome, "isPalindrome", false});
        const auto add = [](const auto& copies, bool floor) {
            for (const measure::Copy& copy : copies) {
                std::string name = placedName(copy);
                if (std::none_of(callees.begin(), callees.end(),
                                 [&name](const workloads::Callee& c) { return c.name == name; })) {
                    callees.push_back({copy.test, std::move(name), floor});
                }
            }
        };
        add(usualBuilds, false);
        for (const UsualPeer& peer : usualPeers) {
            const std::string label = std::string(peer.label) + " (" + peer.build + ")";
            add(std::array{measure::Copy{nullptr, peer.test, label.c_str()}}, false);
        }
        add(peers::equalCopies, false);
        add(peers::indexLoopCopies, false);
        add(peers::firstPairOnlyCopies, true);
    }
    return callees;
}

// Every benchmark, registered here rather than by the library's macro,
// whose __COUNTER__ clang 22 takes for an extension under -Wpedantic.
void registerBenchmarks(const std::string& wordsAt)
{
    // The library keeps what it registers, which clang's analyzer cannot
    // see: it would report a leak inside the library's own header.
#ifndef __clang_analyzer__
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("isPalindrome", measure::wholePalindrome<isPalindrome>)->Apply(allLengths);
    registerCopies(peers::equalCopies, [](auto* b) { b->Apply(allLengths); });
    // A copy of the range takes as long as the range, and cannot be timed
    // in pieces: beyond a sample's length, no further.
    registerCopies(peers::copyReversedCopies, [](auto* b) {
        b->RangeMultiplier(4)->Range(smallest, longestCopy)->UseManualTime();
    });
    registerCopies(peers::recursiveCopies, [](auto* b) {
        b->RangeMultiplier(4)->Range(smallest, deepestRecursion)->UseManualTime();
    });
    RegisterBenchmark("isPalindrome/firstPairDiffers", measure::firstPairDiffers<isPalindrome>)
        ->RangeMultiplier(16)
        ->Range(smallest, largest)
        ->UseManualTime();
    RegisterBenchmark("loadLimit", limits::loadLimit)->UseManualTime();
    RegisterBenchmark("twoStreams", limits::twoStreams)->Arg(largest)->UseManualTime();
    // The ceiling of the usual builds at their lengths: the best of the
    // byte loads with hints, without, and spaced out; on short ranges, in a
    // call too.
    buildLengthsFrom(RegisterBenchmark("byteStreams", limits::hintedStreams),
                     limits::shortestStreams);
    buildLengthsFrom(RegisterBenchmark("byteStreams unhinted", limits::unhintedStreams),
                     limits::shortestStreams);
    buildLengthsFrom(RegisterBenchmark("byteStreams spaced", limits::spacedStreams),
                     limits::shortestStreams);
    auto* called = RegisterBenchmark("byteStreams called", limits::streamsInACall);
    for (const std::int64_t n : buildLengths) {
        if (n <= longestCalled && n % limits::calledGranule == 0) {
            called->Arg(n);
        }
    }
    called->UseManualTime();
    registerCopies(usualBuilds, [](auto* b) { buildLengthsFrom(b, 0); });
    workloads::registerAll(workloadCallees(), wordsAt);
#endif
}

}  // namespace

namespace {

// Discards what is written to it.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The display the library would give (console, JSON or CSV, as
// --benchmark_format says), with each run counted on standard error as it
// ends, so that a long run is not silent: "palindrome_bench: 37 of 1059:
// isPalindrome/1024/manual_time". The count is the number of benchmarks the
// filter matched, which the library returns from a first call whose
// display declines to start the runs, times the repetitions each run
// reports.
class WithProgress : public benchmark::BenchmarkReporter {
public:
    explicit WithProgress(benchmark::BenchmarkReporter* display) : display_(display) {}

    // Matches the benchmarks and runs none: a call of
    // RunSpecifiedBenchmarks with this display returns their number. What
    // the library writes meanwhile (the names, for --benchmark_list_tests;
    // a filter's error) is dropped, to be written by the call that runs.
    void countOnly()
    {
        counting_ = true;
        SetOutputStream(&nowhere_);
        SetErrorStream(&nowhere_);
    }

    void runAll(std::size_t benchmarks)
    {
        counting_ = false;
        benchmarks_ = benchmarks;
        SetOutputStream(&std::cout);
        SetErrorStream(&std::cerr);
    }

    bool ReportContext(const Context& context) override
    {
        return !counting_ && display_->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        display_->ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                ++done_;
                std::cerr << "palindrome_bench: " << done_ << " of "
                          << benchmarks_ * static_cast<std::size_t>(
                                               std::max<std::int64_t>(run.repetitions, 1))
                          << ": " << run.benchmark_name() << std::endl;
            }
        }
    }

    void Finalize() override
    {
        if (!counting_) {
            display_->Finalize();
        }
    }

private:
    benchmark::BenchmarkReporter* display_;
    NullBuffer discarded_;
    std::ostream nowhere_{&discarded_};
    bool counting_ = false;
    std::size_t benchmarks_ = 0;
    std::size_t done_ = 0;
};

// Takes out of args every argument that is `flag`, or, for a flag that ends
// in "=", that starts with it: the last one's value after the flag, empty
// for a flag without one, or none where none was given.
std::optional<std::string> takeFlag(std::vector<char*>& args, const std::string& flag)
{
    const bool takesValue = flag.back() == '=';
    std::optional<std::string> value;
    args.erase(std::remove_if(args.begin() + 1, args.end(),
                              [&](const char* arg) {
                                  const std::string text(arg);
                                  if (takesValue ? text.rfind(flag, 0) != 0 : text != flag) {
                                      return false;
                                  }
                                  value = text.substr(flag.size());
                                  return true;
                              }),
               args.end());
    return value;
}

}  // namespace

// The machine, named in the results beside what the library records of it.
int main(int argc, char** argv)
{
    benchmark::AddCustomContext("cpu_model", cpuInfo("model name"));
    benchmark::AddCustomContext("cpu_family", cpuInfo("cpu family"));
    benchmark::AddCustomContext("cpu_model_number", cpuInfo("model"));
    benchmark::AddCustomContext("cpu_vendor", cpuInfo("vendor_id"));
    // The benchmark's own flags, taken out before the library reads the rest:
    // --word_list=PATH names the words' file, needed as the workloads are
    // registered; --clock_estimates_disagree has the clock read as failing.
    std::vector<char*> args(argv, argv + argc);
    const std::optional<std::string> wordsAt = takeFlag(args, "--word_list=");
    sampling::clockEstimatesDisagree = takeFlag(args, "--clock_estimates_disagree").has_value();
    registerBenchmarks(wordsAt.value_or(workloads::wordList));
    // Each benchmark's samples take 0.05 s unless the command line says
    // otherwise, as a later flag does: at the library's own half second a
    // run of them all would take a quarter of an hour.
    std::string shortRun = "--benchmark_min_time=0.05";
    args.insert(args.begin() + 1, shortRun.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    WithProgress display(benchmark::CreateDefaultDisplayReporter());
    display.countOnly();
    const std::size_t benchmarks = benchmark::RunSpecifiedBenchmarks(&display);
    display.runAll(benchmarks);
    sampling::primeCanary();
    benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();
    return 0;
}
