#ifndef PALINDROME_BENCH_SAMPLING_H
#define PALINDROME_BENCH_SAMPLING_H

// How the benchmark samples: each run of a benchmark is many short
// samples, some 0.2 ms each (one call, where a call takes longer), each
// between its own readings of the core's clock and of a canary of its
// speed. A sample that either reading shows was slowed is left out, and
// each run reports the best of the samples left in and how many it left
// out: on a shared machine a neighbour can only slow a sample down, so the
// best clean sample is the closest to what the code does.
// The clock and the canary are measured with x86-64 instructions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace sampling {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start);

// What reading the steady clock twice costs, in seconds: taken off each
// stretch shorter than a sample that is timed on its own.
double timerCostSeconds();

// The core's clock, in cycles per second, as two chains of dependent
// instructions of known latency imply it.
struct ClockReading {
    double additions = 0;
    double multiplications = 0;
};

ClockReading readClock();

// Set by --clock_estimates_disagree, which halves the multiplications'
// estimate of the clock: for the test that a run survives a clock it cannot
// trust.
extern bool clockEstimatesDisagree;

// One burst of independent byte loads from one cache line, loadsPerBurst
// of them: the load limit and every canary run this one copy.
void byteLoads();
extern const double loadsPerBurst;

// How many byte loads a second the core issues right now.
double canaryRate();

// A sample is left out when the lowest of its four clock estimates is more
// than clockTolerance below the highest, or when either of its canaries is
// more than canaryBelow below the core's usual rate or more than
// canaryAbove above it.
constexpr double clockTolerance = 0.02;
constexpr double canaryBelow = 0.03;
constexpr double canaryAbove = 0.02;
constexpr double sampleSeconds = 200e-6;

struct Sample {
    double seconds = 0;       // the sample's calls, by the steady clock
    double clock = 0;         // cycles per second: the highest estimate
    double slowestClock = 0;  // and the lowest
    double canary = 0;        // loads per cycle, the lower of the two
    double fasterCanary = 0;  // and the higher
};

Sample sampleOf(double seconds, const ClockReading& before, const ClockReading& after,
                double canaryBefore, double canaryAfter);
bool clockSteady(const Sample& sample);
bool canaryUsual(const Sample& sample, double usual);

// The core's usual canary, in loads per cycle: the 50th highest of the
// canaries added so far.
class UsualCanary {
public:
    void add(double canary);
    [[nodiscard]] double rate() const;

private:
    static constexpr double width = 0.001;  // loads per cycle
    static constexpr double bins = 16'000;
    std::vector<std::uint64_t> counts_ = std::vector<std::uint64_t>(static_cast<std::size_t>(bins));
    std::uint64_t read_ = 0;
};

// The process's own, read by every run: fed by primeCanary and by each
// run's samples.
extern UsualCanary usualCanary;
void primeCanary();

// The middle value: of an even count, the upper of the two middle ones.
double median(std::vector<double> values);

// What a run reports of its samples: the counters, and a label that says
// why when no sample was kept.
struct Figures {
    benchmark::UserCounters counters;
    std::string label;
};

// The figures of samples of `calls` calls of bytesPerCall bytes each, read
// against the core's usual canary.
Figures figuresOf(const std::vector<Sample>& samples, double bytesPerCall, std::int64_t calls,
                  double usual);

// Adds the samples' canaries to the usual one, then reports the samples'
// figures as the run's.
void report(benchmark::State& state, const std::vector<Sample>& samples, double bytesPerCall,
            std::int64_t calls);

// How many calls make a sample of some sampleSeconds, at least one, given
// secondsFor(n), how long n calls take: counts eight times apart are timed
// until one takes an eighth of a sample, which is then scaled up.
template <class SecondsFor>
std::int64_t callsPerSampleOf(SecondsFor secondsFor)
{
    for (std::int64_t n = 1;; n *= 8) {
        const double took = secondsFor(n);
        if (took >= sampleSeconds / 8) {
            return std::max<std::int64_t>(
                1, std::llround(static_cast<double>(n) * sampleSeconds / took));
        }
    }
}

// The same for a call, each count timed three times and the quickest kept,
// so that a neighbour that takes the core during one timing does not cut
// the samples short.
template <class Call>
std::int64_t callsPerSample(Call& call)
{
    return callsPerSampleOf([&call](std::int64_t n) {
        double took = std::numeric_limits<double>::infinity();
        for (int timing = 0; timing < 3; ++timing) {
            const auto start = Steady::now();
            for (std::int64_t i = 0; i < n; ++i) {
                call();
            }
            took = std::min(took, secondsSince(start));
        }
        return took;
    });
}

// Runs a benchmark as samples of calls: the library's iterations are the
// calls, its time (kept by hand) that of the samples alone, so the time it
// reports is a call's, over all the samples; the counters give the bests.
// Each benchmark keeps the number of calls it found for a sample under
// `key`, so that its repetitions run the same number of iterations, which
// the statistics over them require.
template <class Call>
void sampled(benchmark::State& state, std::int64_t key, double bytesPerCall, Call call)
{
    static std::map<std::int64_t, std::int64_t> found;
    std::int64_t& calls = found[key];
    if (calls == 0) {
        calls = callsPerSample(call);
    }
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(
        std::min<std::int64_t>(state.max_iterations / calls + 1, 1 << 16)));
    // A copy whose address no other function is given, so that what the
    // call is handed can stay in registers between calls: the call being
    // measured is opaque, and after it the compiler must read again
    // anything another function might have changed.
    const Call timed = call;
    while (state.KeepRunningBatch(calls)) {
        const ClockReading before = readClock();
        const double canaryBefore = canaryRate();
        const auto start = Steady::now();
        for (std::int64_t i = 0; i < calls; ++i) {
            timed();
        }
        const double took = secondsSince(start);
        const double canaryAfter = canaryRate();
        const ClockReading after = readClock();
        state.SetIterationTime(took);
        samples.push_back(sampleOf(took, before, after, canaryBefore, canaryAfter));
    }
    report(state, samples, bytesPerCall, calls);
}

}  // namespace sampling

#endif
