// The benchmark's sampling on samples made up here: which are left out and
// why, and the figures the rest give.

#include "sampling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sampling::ClockReading;
using sampling::Figures;
using sampling::Sample;

constexpr double hertz = 2e9;
constexpr double usual = 3.0;  // loads per cycle
constexpr double steadyCanary = usual * hertz;

// A sample of `seconds` on a steady 2 GHz clock, with canaries at the usual rate.
Sample steadySample(double seconds)
{
    const ClockReading clock{hertz, hertz};
    return sampling::sampleOf(seconds, clock, clock, steadyCanary, steadyCanary);
}

double counter(const Figures& figures, const std::string& name)
{
    const auto found = figures.counters.find(name);
    EXPECT_NE(found, figures.counters.end()) << name;
    return found == figures.counters.end() ? -1 : found->second.value;
}

// 10 calls of 6,000 bytes a sample: 60,000 bytes, 3 bytes a cycle in 10 µs at 2 GHz.
constexpr std::int64_t calls = 10;
constexpr double bytesPerCall = 6'000;

TEST(Sampling, GivesTheBestSampleAsBytesPerCycleAndPerSecond)
{
    const Figures figures =
        sampling::figuresOf({steadySample(20e-6), steadySample(10e-6), steadySample(15e-6)},
                            bytesPerCall, calls, usual);
    EXPECT_DOUBLE_EQ(counter(figures, "bytes_per_cycle"), 3.0);
    EXPECT_DOUBLE_EQ(counter(figures, "bytes_per_second"), 6e9);
    EXPECT_DOUBLE_EQ(counter(figures, "call_ns"), 1'000);
    EXPECT_DOUBLE_EQ(counter(figures, "call_cycles"), 2'000);
    EXPECT_DOUBLE_EQ(counter(figures, "core_GHz"), 2.0);
    EXPECT_DOUBLE_EQ(counter(figures, "canary"), usual);
    EXPECT_DOUBLE_EQ(counter(figures, "samples"), 3);
    EXPECT_DOUBLE_EQ(counter(figures, "left_out"), 0);
    EXPECT_TRUE(figures.label.empty()) << figures.label;
}

// Of an even count the upper middle; never the lowest or the best.
TEST(Sampling, GivesTheMedianOfTheSamplesLeftIn)
{
    // 3, 2, 1.5 and 2.4 bytes a cycle, and a faster one left out for its clock.
    const ClockReading slowed{hertz, hertz / 2};
    const Figures figures = sampling::figuresOf(
        {steadySample(10e-6), steadySample(15e-6), steadySample(20e-6), steadySample(12.5e-6),
         sampling::sampleOf(1e-6, slowed, slowed, steadyCanary, steadyCanary)},
        bytesPerCall, calls, usual);
    EXPECT_DOUBLE_EQ(counter(figures, "bytes_per_cycle_median"), 2.4);
    EXPECT_DOUBLE_EQ(counter(figures, "bytes_per_cycle"), 3.0);
    EXPECT_DOUBLE_EQ(sampling::median({5, 1, 4}), 4);
    EXPECT_DOUBLE_EQ(sampling::median({}), 0);
}

// A disturbed sample that reads faster than every clean one: left out, and
// counted with its reason.
struct Disturbed {
    const char* what;
    ClockReading before;
    ClockReading after;
    double canaryBefore;
    double canaryAfter;
    bool forTheClock;
};

void expectLeftOut(const Disturbed& c)
{
    const Figures figures = sampling::figuresOf(
        {steadySample(20e-6),
         sampling::sampleOf(5e-6, c.before, c.after, c.canaryBefore, c.canaryAfter)},
        bytesPerCall, calls, usual);
    EXPECT_DOUBLE_EQ(counter(figures, "bytes_per_cycle"), 1.5) << c.what;
    EXPECT_DOUBLE_EQ(counter(figures, "left_out"), 1) << c.what;
    EXPECT_DOUBLE_EQ(counter(figures, "left_out_for_clock"), c.forTheClock ? 1 : 0) << c.what;
}

TEST(Sampling, LeavesOutTheSamplesItsReadingsPutInDoubt)
{
    const ClockReading steady{hertz, hertz};
    const std::vector<Disturbed> cases{
        {"an estimate 3% below the others",
         {hertz, 0.97 * hertz},
         steady,
         steadyCanary,
         steadyCanary,
         true},
        {"the clock 3% faster after the sample",
         steady,
         {1.03 * hertz, 1.03 * hertz},
         steadyCanary,
         steadyCanary,
         true},
        {"a canary 4% below the usual rate", steady, steady, 0.96 * steadyCanary, steadyCanary,
         false},
        {"a canary 3% above the usual rate", steady, steady, steadyCanary, 1.03 * steadyCanary,
         false},
    };
    for (const Disturbed& c : cases) {
        expectLeftOut(c);
    }
}

// Within the tolerances: kept, its faster canary the run's best.
TEST(Sampling, KeepsTheSamplesWithinItsTolerances)
{
    const ClockReading steady{hertz, hertz};
    const Figures kept =
        sampling::figuresOf({sampling::sampleOf(10e-6, {hertz, 0.99 * hertz}, steady,
                                                0.98 * steadyCanary, 1.01 * steadyCanary)},
                            bytesPerCall, calls, usual);
    EXPECT_DOUBLE_EQ(counter(kept, "left_out"), 0);
    EXPECT_DOUBLE_EQ(counter(kept, "bytes_per_cycle"), 3.0);
    EXPECT_NEAR(counter(kept, "canary_best"), 1.01 * usual, 1e-12);
}

// Every counter still there, each best 0, and the reason in the label.
TEST(Sampling, SaysWhyWhenItLeftEverySampleOut)
{
    const ClockReading apart{3.6e9, 3.1e9};
    const Figures figures = sampling::figuresOf(
        {sampling::sampleOf(10e-6, apart, apart, steadyCanary, steadyCanary),
         sampling::sampleOf(10e-6, {hertz, hertz}, {hertz, hertz}, steadyCanary / 2, steadyCanary)},
        bytesPerCall, calls, usual);
    for (const char* best : {"bytes_per_cycle", "bytes_per_cycle_median", "bytes_per_second",
                             "call_ns", "call_cycles", "core_GHz", "canary", "canary_best"}) {
        EXPECT_DOUBLE_EQ(counter(figures, best), 0) << best;
    }
    EXPECT_DOUBLE_EQ(counter(figures, "left_out"), 2);
    EXPECT_EQ(
        figures.label,
        "no clean sample: 1 of 2 with the clock estimates apart (3.10 GHz to 3.60 GHz), 1 with a "
        "canary off the core's usual rate");
}

// The 50th highest canary, whatever came before it, and all there is of fewer.
TEST(Sampling, TakesTheFiftiethHighestCanaryAsTheUsualRate)
{
    sampling::UsualCanary usualCanary;
    EXPECT_EQ(usualCanary.rate(), 0);
    usualCanary.add(2.0);
    EXPECT_NEAR(usualCanary.rate(), 2.0, 0.001);
    for (int i = 1; i <= 99; ++i) {
        usualCanary.add(i / 100.0);
    }
    // 2.0, then 0.99 down to 0.51.
    EXPECT_NEAR(usualCanary.rate(), 0.51, 0.001);
}

}  // namespace

// A sample is some 0.2 ms of calls, as the performance page says, or one
// call where a call takes longer: so short a sample would be timed mostly
// as the clock readings around it, and few calls would fill it. Calls of
// made-up length, timed at that length exactly.
TEST(Sampling, MakesEachSampleSomeFifthOfAMillisecondOfCalls)
{
    constexpr double pageSample = 0.2e-3;
    struct Case {
        double callSeconds;
        double shortest;  // of the sample made of such calls
        double longest;
    };
    for (const Case& c : {Case{1e-9, 0.9 * pageSample, 1.1 * pageSample},
                          Case{3e-6, 0.9 * pageSample, 1.1 * pageSample},
                          Case{70e-6, 0.9 * pageSample, 1.1 * pageSample},
                          Case{150e-6, 150e-6, 150e-6}, Case{5e-3, 5e-3, 5e-3}}) {
        const std::int64_t made = sampling::callsPerSampleOf(
            [&c](std::int64_t n) { return static_cast<double>(n) * c.callSeconds; });
        const double sample = static_cast<double>(made) * c.callSeconds;
        EXPECT_GE(sample, c.shortest) << c.callSeconds << " s a call, " << made << " calls";
        EXPECT_LE(sample, c.longest) << c.callSeconds << " s a call, " << made << " calls";
    }
}
