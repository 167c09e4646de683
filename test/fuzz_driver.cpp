// The fuzz target's inputs where no libFuzzer builds it: a seeded
// generator's, the same on every run. Ranges of every alignment and of up
// to eight blocks and two rounds, most of them palindromes or one byte off
// one, in a few byte values, NUL and high bytes among them.
//   palindrome_fuzz_tests [INPUTS]   INPUTS inputs, 20000 unless given

#include "tuning.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    long inputs = 20000;
    if (argc > 2 || (argc == 2 && (inputs = std::strtol(argv[1], nullptr, 10)) <= 0)) {
        std::cerr << "usage: " << argv[0] << " [INPUTS]\n";
        return 2;
    }
    // The same inputs on every run.
    std::mt19937 rng(20270103);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const std::vector<std::uint8_t> symbols{'a', 'b', 0, 0x80, 0xff};
    std::uniform_int_distribution<std::size_t> symbol(0, symbols.size() - 1);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    const std::size_t longest = 2 * (8 * pairsPerBlock() + 2 * pairsPerRound()) + 1;
    std::uniform_int_distribution<std::size_t> length(0, longest);
    std::vector<std::uint8_t> input;
    for (long i = 0; i < inputs; ++i) {
        // Shapes 1 and 3, the palindrome and one byte off it, three times
        // in four; the raw bytes, rarely a palindrome, the fourth.
        input.assign({static_cast<std::uint8_t>(byte(rng)),
                      static_cast<std::uint8_t>(byte(rng) % 4 == 0 ? 0 : 1 + 2 * (byte(rng) % 2)),
                      static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng))});
        const std::size_t n = length(rng);
        for (std::size_t b = 0; b < n; ++b) {
            input.push_back(symbols[symbol(rng)]);
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::cout << inputs << " inputs, every verdict the reference's\n";
    return 0;
}
