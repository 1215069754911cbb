// IdString64 (MurmurHash64A) hashing of 8 to 64 byte names beside XXH64, inlined into this program
// as ours is.
#include "bench_ratio.h"

#include "foundation/utility/id_string.h"

#include <random>
#define XXH_INLINE_ALL
#include <xxhash.h>

using namespace tarrowen;

namespace {

// A thousand names of the given length, so that branch prediction sees varied input.
std::vector<std::string> names(size_t length) {
    std::mt19937 random{u32(length)};
    std::vector<std::string> out(1000, std::string(length, 'a'));
    for (auto &s : out)
        for (char &c : s)
            c = char('a' + random() % 26);
    return out;
}

void ours(benchmark::State &state, size_t length) {
    auto input = names(length);
    size_t i = 0;
    for (auto _ : state) {
        const std::string &s = input[i++ % input.size()];
        benchmark::DoNotOptimize(IdString64(s.data(), u32(s.size())).id());
    }
    state.SetBytesProcessed(i64(state.iterations() * length));
}

void xxh64(benchmark::State &state, size_t length) {
    auto input = names(length);
    size_t i = 0;
    for (auto _ : state) {
        const std::string &s = input[i++ % input.size()];
        benchmark::DoNotOptimize(XXH64(s.data(), s.size(), 0));
    }
    state.SetBytesProcessed(i64(state.iterations() * length));
}

} // namespace

int main(int argc, char **argv) {
    for (size_t length : {8, 16, 24, 32, 48, 64}) {
        std::string name = "hash/len:" + std::to_string(length);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), ours, length);
        benchmark::RegisterBenchmark((name + "/xxh64").c_str(), xxh64, length);
    }
    return bench_ratio::main(argc, argv);
}
