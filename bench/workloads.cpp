#include "workloads.h"

#include "reference.h"
#include "sampling.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>

namespace workloads {

const char* const wordList = "/usr/share/dict/american-english";

namespace {

// Each repetition takes this many samples, each of a fixed number of calls.
constexpr int samplesPerRepetition = 8;

void shuffle(std::string* first, std::size_t count, Random& random)
{
    for (std::size_t i = count; i > 1; --i) {
        std::swap(first[i - 1], first[random.below(i)]);
    }
}

// What a test of each kind must answer over a set, whatever its order:
// the project's reference for the verdict, and the floor's first pair.
bool firstPairEqual(const std::string& w)
{
    return w.size() < 2 || w.front() == w.back();
}

// What the calls over a set must count as true.
struct Verdicts {
    std::size_t palindromes;
    std::size_t firstPairsEqual;
};

// A workload's strings, its working sets (consecutive slices of them) and
// how many passes a sample makes: one over each set, or several over one.
struct Pool {
    std::vector<std::string> strings;
    std::vector<Slice> sets;
    std::vector<Verdicts> verdicts;  // of each set
    int passesPerSet = 1;
    double meanBytes = 0;
    std::string missing;  // why the pool is empty

    [[nodiscard]] std::int64_t callsPerSample() const
    {
        return static_cast<std::int64_t>(strings.size()) * passesPerSet;
    }

    // Cut into working sets, and count what each must give.
    void cut()
    {
        double bytes = 0;
        sets = setsOf(strings.size());
        for (const Slice& set : sets) {
            Verdicts counted{0, 0};
            for (std::size_t i = set.begin; i < set.end; ++i) {
                counted.palindromes +=
                    readsTheSameReversed(strings[i].data(), strings[i].size()) ? 1U : 0U;
                counted.firstPairsEqual += firstPairEqual(strings[i]) ? 1U : 0U;
                bytes += static_cast<double>(strings[i].size());
            }
            verdicts.push_back(counted);
        }
        meanBytes = strings.empty() ? 0 : bytes / static_cast<double>(strings.size());
    }
};

// The word list in an order shuffled once.
Pool wordPool(const std::string& path)
{
    Pool pool;
    pool.strings = wordsIn(path);
    if (pool.strings.empty()) {
        pool.missing = "skipped, no words in " + path + " (Debian: wamerican)";
        return pool;
    }
    Random random(1);
    shuffle(pool.strings.data(), pool.strings.size(), random);
    pool.cut();
    return pool;
}

Pool mixPool(const Mix& mix, std::uint64_t seed)
{
    Pool pool;
    pool.strings = mixOf(mix, seed);
    pool.passesPerSet = mix.passesPerSet;
    pool.cut();
    return pool;
}

// The timed pass, one copy for every test, aligned alike, so that no test
// gains or loses by where its loop landed: the calls of a set, in its
// order, each on the whole string. The verdicts are counted, not branched
// on, so that the loop adds no branch of its own to predict.
[[gnu::noinline, gnu::aligned(64)]] std::size_t palindromesAmong(measure::Test test,
                                                                 const std::string* first,
                                                                 const std::string* last)
{
    std::size_t palindromes = 0;
    for (; first != last; ++first) {
        palindromes += test(*first, 0, static_cast<int>(first->size()) - 1) ? 1U : 0U;
    }
    return palindromes;
}

// Samples of callsPerSample calls, each pass timed alone, and a sample's
// time its passes'.
// The clock chains and canaries are read before and after the whole
// sample, shuffles and all, as sampling::sampled reads them around its
// calls. A verdict count a set does not give ends the run in an error.
void run(benchmark::State& state, Pool* pool, const Callee* callee)
{
    if (!pool->missing.empty()) {
        state.SkipWithError(pool->missing.c_str());
        return;
    }
    // Each test's shuffles a sequence of their own.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): its address is the seed
    Random random(reinterpret_cast<std::uintptr_t>(callee->test));
    const double timerCost = sampling::timerCostSeconds();
    std::vector<sampling::Sample> samples;
    std::string wrong;
    while (state.KeepRunningBatch(pool->callsPerSample())) {
        const sampling::ClockReading before = sampling::readClock();
        const double canaryBefore = sampling::canaryRate();
        double took = 0;
        forEachPass(pool->strings, pool->sets, pool->passesPerSet, random,
                    [&](const std::string* first, std::size_t count, std::size_t set) {
                        const Verdicts& verdicts = pool->verdicts[set];
                        const std::size_t expected =
                            callee->floor ? verdicts.firstPairsEqual : verdicts.palindromes;
                        const auto start = sampling::Steady::now();
                        const std::size_t found =
                            palindromesAmong(callee->test, first, first + count);
                        took += std::max(sampling::secondsSince(start) - timerCost, 1e-9);
                        if (found != expected && wrong.empty()) {
                            wrong = "wrong verdicts: " + std::to_string(found) + " true of " +
                                    std::to_string(count) + " calls, where " +
                                    std::to_string(expected) + " are";
                        }
                    });
        const double canaryAfter = sampling::canaryRate();
        const sampling::ClockReading after = sampling::readClock();
        state.SetIterationTime(took);
        samples.push_back(sampling::sampleOf(took, before, after, canaryBefore, canaryAfter));
    }
    sampling::report(state, samples, pool->meanBytes, pool->callsPerSample());
    if (!wrong.empty()) {
        state.SkipWithError(wrong.c_str());
    }
}

}  // namespace

void forEachPass(std::vector<std::string>& strings, const std::vector<Slice>& sets,
                 int passesPerSet, Random& random,
                 const std::function<void(const std::string*, std::size_t, std::size_t)>& pass)
{
    for (std::size_t set = 0; set < sets.size(); ++set) {
        std::string* first = strings.data() + sets[set].begin;
        const std::size_t count = sets[set].end - sets[set].begin;
        for (int n = 0; n < passesPerSet; ++n) {
            shuffle(first, count, random);
            pass(first, count, set);
        }
    }
}

std::vector<Slice> setsOf(std::size_t strings)
{
    const std::size_t count = (strings + setSize - 1) / setSize;
    std::vector<Slice> sets;
    for (std::size_t k = 0; k < count; ++k) {
        sets.push_back({k * strings / count, (k + 1) * strings / count});
    }
    return sets;
}

std::vector<std::string> wordsIn(const std::string& path)
{
    std::vector<std::string> words;
    std::ifstream list(path);
    for (std::string word; std::getline(list, word);) {
        if (!word.empty()) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

// The longer strings in sets of 2,048, some 370 KiB with their heap
// blocks; each sample some 65,000 calls of the short, 16,000 of the long.
const std::array<Mix, 10> mixes{{
    {"1-32 B, 0%, first pair 95%", 4'096, 32, 0, 95, 16},
    {"1-32 B, 0%, any pair", 4'096, 32, 0, 0, 16},
    {"1-32 B, 10%, first pair 95%", 4'096, 32, 10, 95, 16},
    {"1-32 B, 10%, any pair", 4'096, 32, 10, 0, 16},
    {"1-32 B, 100%", 4'096, 32, 100, 0, 16},
    {"1-256 B, 0%, first pair 95%", 2'048, 256, 0, 95, 8},
    {"1-256 B, 0%, any pair", 2'048, 256, 0, 0, 8},
    {"1-256 B, 10%, first pair 95%", 2'048, 256, 10, 95, 8},
    {"1-256 B, 10%, any pair", 2'048, 256, 10, 0, 8},
    {"1-256 B, 100%", 2'048, 256, 100, 0, 8},
}};

std::vector<std::string> mixOf(const Mix& mix, std::uint64_t seed)
{
    Random random(seed);
    const auto letter = [&random] { return static_cast<char>('a' + random.below(26)); };
    const std::size_t palindromes =
        (mix.strings * static_cast<std::size_t>(mix.palindromePercent) + 50) / 100;
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < mix.strings; ++i) {
        const bool palindrome = i < palindromes;
        const std::size_t shortest = palindrome ? 1 : 2;
        std::string w(shortest + random.below(mix.longest - shortest + 1), 'a');
        for (std::size_t front = 0; front < (w.size() + 1) / 2; ++front) {
            w[front] = w[w.size() - 1 - front] = letter();
        }
        if (!palindrome) {
            const std::size_t pairs = w.size() / 2;
            const bool atTheFirst =
                random.below(100) < static_cast<std::size_t>(mix.firstPairPercent);
            const std::size_t unequal = atTheFirst ? 0 : random.below(pairs);
            char& back = w[w.size() - 1 - unequal];
            back =
                static_cast<char>('a' + (back - 'a' + 1 + static_cast<int>(random.below(25))) % 26);
        }
        strings.push_back(std::move(w));
    }
    shuffle(strings.data(), strings.size(), random);
    return strings;
}

void registerAll(const std::vector<Callee>& callees, const std::string& wordsAt)
{
    // Made once and kept for the process: every run shuffles its sets anew.
    static std::vector<std::pair<std::string, std::unique_ptr<Pool>>> pools;
    if (pools.empty()) {
        pools.emplace_back("words", std::make_unique<Pool>(wordPool(wordsAt)));
        std::uint64_t seed = 2;
        std::transform(mixes.begin(), mixes.end(), std::back_inserter(pools),
                       [&seed](const Mix& mix) {
                           return std::make_pair(std::string(mix.name),
                                                 std::make_unique<Pool>(mixPool(mix, seed++)));
                       });
    }
    // The library keeps what it registers, which clang's analyzer cannot
    // see: it would report a leak inside the library's own header.
#ifndef __clang_analyzer__
    for (const auto& [name, pool] : pools) {
        for (const Callee& callee : callees) {
            const std::string registered = "workload/" + name + "/" + callee.name;
            auto* b = benchmark::RegisterBenchmark(registered.c_str(), run, pool.get(), &callee);
            b->UseManualTime();
            if (pool->missing.empty()) {
                b->Iterations(pool->callsPerSample() * samplesPerRepetition);
            }
        }
    }
#else
    static_cast<void>(callees);
#endif
}

}  // namespace workloads
