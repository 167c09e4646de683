#include "sampling.h"

#include <array>
#include <iomanip>
#include <sstream>

namespace sampling {

double secondsSince(Steady::time_point start)
{
    const std::chrono::duration<double> took = Steady::now() - start;
    return took.count();
}

// What reading the steady clock twice costs, in seconds: the quickest of
// many back-to-back readings, taken off each timed burst below. Left in, it
// would lengthen every burst, lower every clock estimate and so raise every
// bytes-per-cycle figure, by some 0.2% at these bursts' length. Taken off,
// it can only leave a burst a little short, where the burst's first and
// last instructions overlap the readings', which raises an estimate and so
// lowers a figure.
namespace {

double timerCost()
{
    double quickest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 10'000; ++i) {
        quickest = std::min(quickest, secondsSince(Steady::now()));
    }
    return quickest;
}
const double timerSeconds = timerCost();

}  // namespace

double timerCostSeconds()
{
    return timerSeconds;
}

namespace {

template <class Chain>
double timedChain(Chain chain)
{
    const auto start = Steady::now();
    chain();
    return std::max(secondsSince(start) - timerSeconds, 1e-9);
}

// The line the byte loads read.
alignas(64) const std::array<char, 32> lineOfBytes{};
constexpr int loadsPerRound = 128;  // enough that the loop's own test costs nothing
constexpr int burstRounds = 512;    // some 20,000 cycles

std::string gigahertz(double rate)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << rate / 1e9 << " GHz";
    return text.str();
}

}  // namespace

// The core's clock. The steady clock, like rdtsc, ticks at a fixed rate;
// the core's own clock moves with load and boost, and a virtual machine may
// show no cycle counter; so the clock is measured around each sample, with
// chains of dependent instructions of known latency: additions, one cycle
// each, that take their addend from a register (some cores fold chains of
// additions of a constant in the renamer), and multiplications, three
// cycles each. A burst is some 50,000 cycles of either.

bool clockEstimatesDisagree = false;

ClockReading readClock()
{
    constexpr int additionRounds = 500;        // of 100 additions
    constexpr int multiplicationRounds = 167;  // of 100 multiplications
    std::uint64_t addend = 1;
    std::uint64_t factor = 3;
    benchmark::DoNotOptimize(addend);
    benchmark::DoNotOptimize(factor);
    const double additions = timedChain([&] {
        std::uint64_t chain = 0;
        for (int i = 0; i < additionRounds; ++i) {
            asm volatile(".rept 100\n\taddq %1, %0\n\t.endr" : "+r"(chain) : "r"(addend));
        }
    });
    const double multiplications = timedChain([&] {
        std::uint64_t chain = 1;
        for (int i = 0; i < multiplicationRounds; ++i) {
            asm volatile(".rept 100\n\timulq %1, %0\n\t.endr" : "+r"(chain) : "r"(factor));
        }
    });
    ClockReading reading{additionRounds * 100.0 / additions,
                         multiplicationRounds * 300.0 / multiplications};
    if (clockEstimatesDisagree) {
        reading.multiplications /= 2;
    }
    return reading;
}

// Independent byte loads from one cache line, burstRounds rounds of
// loadsPerRound: the core issues them as fast as it can issue loads at all.
// One copy, out of line and at the start of a cache line, serves the load
// limit and every canary alike: copies inlined into each caller ran at
// speeds that hung on where each landed (some at two thirds of the
// others), and a canary must read the same wherever it runs.
[[gnu::noinline, gnu::aligned(64)]] void byteLoads()
{
    for (int i = 0; i < burstRounds; ++i) {
        asm volatile(
            ".rept 4\n.irp k,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
            "26,27,28,29,30,31\n\tmovzbl \\k(%0), %%eax\n\t.endr\n.endr"
            :
            : "r"(lineOfBytes.data())
            : "eax");
    }
}
const double loadsPerBurst = double{burstRounds} * loadsPerRound;

// How many byte loads a second the core issues right now: a burst of the
// loads loadLimit times. Taken just before and just after each sample, and
// read per cycle of the sample's clock, it tells a sample taken while the
// core was ours alone from one taken while another thread shared it.
double canaryRate()
{
    // The line at hand, so that only the core is timed.
    benchmark::DoNotOptimize(lineOfBytes[0]);
    const auto start = Steady::now();
    byteLoads();
    return loadsPerBurst / std::max(secondsSince(start) - timerSeconds, 1e-9);
}

// The sample's clock is the highest of its four estimates, one burst of
// each chain before the sample and one after. A chain's instructions each
// wait for the one before, so a burst cannot take fewer cycles than its
// length: whatever else runs on the machine (a thread on the same core, an
// interrupt, the host taking the core away) can only add time to it, and so
// only lower its estimate, and the highest estimate is the least disturbed.
// A sample is kept only when the four agree to within clockTolerance (no
// burst was slowed, and the clock did not move across the sample, by more
// than that) and when both canaries, read per cycle of that clock, are
// within their tolerances of the core's usual rate: not below it, where
// something shared the core with the loads, and not above it, where the
// core ran faster than the bursts on either side said, as it does when a
// neighbour slowed every burst alike. A sample's figure is its bytes over
// its time at that clock. So a neighbour that slows the sample makes its
// figure lower, and one that slows the bursts has the sample left out; it
// cannot make a figure higher by more than canaryAbove.
Sample sampleOf(double seconds, const ClockReading& before, const ClockReading& after,
                double canaryBefore, double canaryAfter)
{
    const std::array<double, 4> estimates{before.additions, before.multiplications, after.additions,
                                          after.multiplications};
    Sample sample;
    sample.seconds = seconds;
    sample.clock = *std::max_element(estimates.begin(), estimates.end());
    sample.slowestClock = *std::min_element(estimates.begin(), estimates.end());
    sample.canary = std::min(canaryBefore, canaryAfter) / sample.clock;
    sample.fasterCanary = std::max(canaryBefore, canaryAfter) / sample.clock;
    return sample;
}

bool clockSteady(const Sample& sample)
{
    return sample.slowestClock >= (1 - clockTolerance) * sample.clock;
}

// The core's usual canary, in loads per cycle: the 50th highest of the
// canaries read so far in the process whose sample's clock held. The
// highest would be moved by the rare canary that reads high, where the
// clock rose between a sample's bursts; a share of them all, such as the
// 90th percentile, by a long spell when most of the core went to a
// neighbour; the 50th highest needs only fifty canaries read while the
// core was ours, and fifty that read high to move it. And a run that was
// slowed throughout is read against the process's yardstick, not its own.
void UsualCanary::add(double canary)
{
    const auto bin = static_cast<std::size_t>(std::clamp(canary / width, 0.0, bins - 1.0));
    ++counts_[bin];
    ++read_;
}

double UsualCanary::rate() const
{
    const std::uint64_t wanted = std::min<std::uint64_t>(50, read_);
    std::uint64_t seen = 0;
    for (std::size_t bin = counts_.size(); bin-- > 0;) {
        seen += counts_[bin];
        if (seen >= wanted && seen > 0) {
            return (static_cast<double>(bin) + 0.5) * width;
        }
    }
    return 0;
}

UsualCanary usualCanary;

bool canaryUsual(const Sample& sample, double usual)
{
    return sample.canary >= (1 - canaryBelow) * usual &&
           sample.fasterCanary <= (1 + canaryAbove) * usual;
}

// Canaries before the first benchmark, so that its samples too are read
// against the core's usual rate.
void primeCanary()
{
    for (int i = 0; i < 1'000; ++i) {
        const ClockReading before = readClock();
        const double canary = canaryRate();
        const ClockReading after = readClock();
        const Sample sample = sampleOf(0, before, after, canary, canary);
        if (clockSteady(sample)) {
            usualCanary.add(sample.canary);
        }
    }
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The run's figures, from the samples left in.
//
// Every run reports the same counters, whatever its samples gave: the CSV
// reporter takes its columns from the first run it gets, and the
// statistics over repetitions take their counters from the first
// repetition, so a counter that only some runs report aborts the one and
// crashes the other. A run that left every sample out reports its time
// (the library's, over all its samples), 0 for each best and a label that
// says why. No run ends in an error: an error in a first trial would fix
// the number of iterations of every later repetition at that trial's.
Figures figuresOf(const std::vector<Sample>& samples, double bytesPerCall, std::int64_t calls,
                  double usual)
{
    const double bytes = bytesPerCall * static_cast<double>(calls);
    int leftOut = 0;
    int leftOutForClock = 0;
    const Sample* best = nullptr;
    double bestSeconds = std::numeric_limits<double>::infinity();
    std::vector<double> perCycle;
    const Sample* doubted = nullptr;
    double runsBestCanary = 0;
    for (const Sample& sample : samples) {
        if (!clockSteady(sample)) {
            ++leftOut;
            ++leftOutForClock;
            doubted = &sample;
            continue;
        }
        if (!canaryUsual(sample, usual)) {
            ++leftOut;
            continue;
        }
        // Each canary is a load figure like loadLimit's, taken between
        // clock readings twice a sample: the best of the run's is one more
        // reading of the load limit.
        runsBestCanary = std::max(runsBestCanary, sample.fasterCanary);
        const double cycles = sample.seconds * sample.clock;
        perCycle.push_back(bytes / cycles);
        if (best == nullptr || cycles < best->seconds * best->clock) {
            best = &sample;
        }
        bestSeconds = std::min(bestSeconds, sample.seconds);
    }
    Figures figures;
    auto& counters = figures.counters;
    counters["samples"] = static_cast<double>(samples.size());
    counters["left_out"] = leftOut;
    counters["left_out_for_clock"] = leftOutForClock;
    counters["bytes_per_cycle"] = best != nullptr ? bytes / (best->seconds * best->clock) : 0;
    counters["bytes_per_cycle_median"] = median(perCycle);
    counters["bytes_per_second"] = best != nullptr ? bytes / bestSeconds : 0;
    counters["call_ns"] = best != nullptr ? bestSeconds / static_cast<double>(calls) * 1e9 : 0;
    counters["call_cycles"] =
        best != nullptr ? best->seconds * best->clock / static_cast<double>(calls) : 0;
    counters["core_GHz"] = best != nullptr ? best->clock / 1e9 : 0;
    counters["canary"] = best != nullptr ? best->canary : 0;
    counters["canary_best"] = runsBestCanary;
    if (best == nullptr) {
        figures.label = "no clean sample: ";
        if (doubted != nullptr) {
            figures.label += std::to_string(leftOutForClock) + " of " +
                             std::to_string(samples.size()) + " with the clock estimates apart (" +
                             gigahertz(doubted->slowestClock) + " to " + gigahertz(doubted->clock) +
                             ")";
        }
        if (leftOut > leftOutForClock) {
            figures.label += std::string(doubted != nullptr ? ", " : "") +
                             std::to_string(leftOut - leftOutForClock) +
                             " with a canary off the core's usual rate";
        }
    }
    return figures;
}

void report(benchmark::State& state, const std::vector<Sample>& samples, double bytesPerCall,
            std::int64_t calls)
{
    for (const Sample& sample : samples) {
        if (clockSteady(sample)) {
            usualCanary.add(sample.canary);
        }
    }
    Figures figures = figuresOf(samples, bytesPerCall, calls, usualCanary.rate());
    state.counters = std::move(figures.counters);
    if (!figures.label.empty()) {
        state.SetLabel(figures.label);
    }
}

}  // namespace sampling
