#pragma once

// A 64-bit FNV-1a digest of the bytes a benchmark's outputs are made of: the output checks that
// pin results bit for bit record and compare these.

#include <cstddef>
#include <cstdint>

namespace bench_digest {

struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void *data, std::size_t n) {
        const auto *b = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T> void Add(const T &v) { Bytes(&v, sizeof v); }
};

} // namespace bench_digest
