#include "workloads.h"

#include "sampling.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <utility>

namespace workloads {

const char* const wordList = "/usr/share/dict/american-english";

namespace {

// Strings a working set holds: with their objects and, beyond 15 bytes,
// their heap blocks, 4,096 strings of up to 256 bytes take some 700 KiB, in
// the second-level cache of every core on record. Two hundred thousand
// would measure the memory, not the test.
constexpr std::size_t setSize = 4'096;

// Each repetition takes this many samples, each of a fixed number of calls.
constexpr int samplesPerRepetition = 8;

// SplitMix64: cheap enough that the shuffles before every pass do not
// stretch the run much; drawn below a bound by a multiply, whose bias,
// under one part in a million for these bounds, no shuffle here can show.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = state_ += 0x9e3779b97f4a7c15U;
        z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
        return z ^ (z >> 31U);
    }

    std::size_t below(std::size_t bound)
    {
        return static_cast<std::size_t>(((next() >> 32U) * bound) >> 32U);
    }

private:
    std::uint64_t state_;
};

void shuffle(std::string* first, std::size_t count, Random& random)
{
    for (std::size_t i = count; i > 1; --i) {
        std::swap(first[i - 1], first[random.below(i)]);
    }
}

// What a test of each kind must answer over a set, whatever its order.
bool readsTheSameBothWays(const std::string& w)
{
    return std::equal(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(w.size() / 2), w.rbegin());
}

bool firstPairEqual(const std::string& w)
{
    return w.size() < 2 || w.front() == w.back();
}

struct Set {
    std::size_t begin;
    std::size_t end;
    std::size_t palindromes;
    std::size_t firstPairsEqual;
};

// A workload's strings, its working sets (consecutive slices of them) and
// how many passes a sample makes: one over each set, or several over one.
struct Pool {
    std::vector<std::string> strings;
    std::vector<Set> sets;
    int passesPerSet = 1;
    double meanBytes = 0;
    std::string missing;  // why the pool is empty

    [[nodiscard]] std::int64_t callsPerSample() const
    {
        return static_cast<std::int64_t>(strings.size()) * passesPerSet;
    }

    // Cut into sets of at most setSize, all of nearly one size, and count
    // what each must give.
    void cut()
    {
        const std::size_t n = strings.size();
        const std::size_t count = (n + setSize - 1) / setSize;
        double bytes = 0;
        for (std::size_t k = 0; k < count; ++k) {
            Set set{k * n / count, (k + 1) * n / count, 0, 0};
            for (std::size_t i = set.begin; i < set.end; ++i) {
                set.palindromes += readsTheSameBothWays(strings[i]) ? 1U : 0U;
                set.firstPairsEqual += firstPairEqual(strings[i]) ? 1U : 0U;
                bytes += static_cast<double>(strings[i].size());
            }
            sets.push_back(set);
        }
        meanBytes = n == 0 ? 0 : bytes / static_cast<double>(n);
    }
};

// The word list, each line a word, in an order shuffled once.
Pool wordsOf(const std::string& path)
{
    Pool pool;
    std::ifstream list(path);
    for (std::string word; std::getline(list, word);) {
        if (!word.empty()) {
            pool.strings.push_back(std::move(word));
        }
    }
    if (pool.strings.empty()) {
        pool.missing = "skipped, no words in " + path + " (Debian: wamerican)";
        return pool;
    }
    Random random(1);
    shuffle(pool.strings.data(), pool.strings.size(), random);
    pool.cut();
    return pool;
}

// A mix of setSize strings of lowercase letters. A palindrome is 1 to
// `longest` bytes long; any other string at least 2, since one byte reads
// the same both ways, and its first unequal pair is the first pair or,
// for the rest, any pair alike.
struct Mix {
    const char* name;
    std::size_t longest;
    int palindromePercent;
    int firstPairPercent;  // of the others, those unequal at the first pair
    int passesPerSet;      // each sample some 65,000 calls or more
};

Pool mixOf(const Mix& mix, std::uint64_t seed)
{
    Random random(seed);
    const auto letter = [&random] { return static_cast<char>('a' + random.below(26)); };
    const std::size_t palindromes = (setSize * static_cast<std::size_t>(mix.palindromePercent) + 50) / 100;
    Pool pool;
    pool.passesPerSet = mix.passesPerSet;
    for (std::size_t i = 0; i < setSize; ++i) {
        const bool palindrome = i < palindromes;
        const std::size_t shortest = palindrome ? 1 : 2;
        std::string w(shortest + random.below(mix.longest - shortest + 1), 'a');
        for (std::size_t front = 0; front < (w.size() + 1) / 2; ++front) {
            w[front] = w[w.size() - 1 - front] = letter();
        }
        if (!palindrome) {
            const std::size_t pairs = w.size() / 2;
            const bool atTheFirst = random.below(100) < static_cast<std::size_t>(mix.firstPairPercent);
            const std::size_t unequal = atTheFirst ? 0 : random.below(pairs);
            char& back = w[w.size() - 1 - unequal];
            back = static_cast<char>('a' + (back - 'a' + 1 + static_cast<int>(random.below(25))) % 26);
        }
        pool.strings.push_back(std::move(w));
    }
    shuffle(pool.strings.data(), pool.strings.size(), random);
    pool.cut();
    return pool;
}

constexpr std::array mixes{
    Mix{"1-32 B, 0%, first pair 95%", 32, 0, 95, 16},
    Mix{"1-32 B, 0%, any pair", 32, 0, 0, 16},
    Mix{"1-32 B, 10%, first pair 95%", 32, 10, 95, 16},
    Mix{"1-32 B, 10%, any pair", 32, 10, 0, 16},
    Mix{"1-32 B, 100%", 32, 100, 0, 16},
    Mix{"1-256 B, 0%, first pair 95%", 256, 0, 95, 4},
    Mix{"1-256 B, 0%, any pair", 256, 0, 0, 4},
    Mix{"1-256 B, 10%, first pair 95%", 256, 10, 95, 4},
    Mix{"1-256 B, 10%, any pair", 256, 10, 0, 4},
    Mix{"1-256 B, 100%", 256, 100, 0, 4},
};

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

// Samples of callsPerSample calls: before each pass its set is shuffled,
// untimed; each pass is timed alone, and a sample's time is its passes'.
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
        for (const Set& set : pool->sets) {
            std::string* first = pool->strings.data() + set.begin;
            const std::size_t count = set.end - set.begin;
            const std::size_t expected = callee->floor ? set.firstPairsEqual : set.palindromes;
            for (int pass = 0; pass < pool->passesPerSet; ++pass) {
                shuffle(first, count, random);
                const auto start = sampling::Steady::now();
                const std::size_t found = palindromesAmong(callee->test, first, first + count);
                took += std::max(sampling::secondsSince(start) - timerCost, 1e-9);
                if (found != expected && wrong.empty()) {
                    wrong = "wrong verdicts: " + std::to_string(found) + " true of " +
                            std::to_string(count) + " calls, where " + std::to_string(expected) +
                            " are";
                }
            }
        }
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

void registerAll(const std::vector<Callee>& callees, const std::string& wordsAt)
{
    // Made once and kept for the process: every run shuffles its sets anew.
    static std::vector<std::pair<std::string, std::unique_ptr<Pool>>> pools;
    if (pools.empty()) {
        pools.emplace_back("words", std::make_unique<Pool>(wordsOf(wordsAt)));
        std::uint64_t seed = 2;
        for (const Mix& mix : mixes) {
            pools.emplace_back(mix.name, std::make_unique<Pool>(mixOf(mix, seed++)));
        }
    }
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
}

}  // namespace workloads
