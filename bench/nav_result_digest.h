#pragma once

// Digests of what the navigation queries of a benchmark return over all its inputs, checked
// against the digests recorded before the queries were tuned: a faster query must give every
// result, position and triangle bit for bit as before. The benchmarks print the digests and exit 1
// when one differs (run with --record_results to print them without failing).

#include "output_digest.h"

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace navdigest {

struct Digest : bench_digest::Digest {
    using bench_digest::Digest::Add;
    void Add(const Ostra::Vec3f &p) { Add(p.x), Add(p.y), Add(p.z); }
    void Add(const Ostra::WorldIntegerPos &p) {
        Add(p.m_cellPos.x), Add(p.m_cellPos.y), Add(p.m_posInCell.x), Add(p.m_posInCell.y);
    }
    // A floor by its cell and index (its address differs from run to run).
    void AddFloor(const Ostra::NavFloor *floor) {
        if (!floor) return Add(-1);
        Add(floor->m_cellPos.x), Add(floor->m_cellPos.y), Add(floor->m_floorIdx);
    }
    void Add(const Ostra::NavTrianglePtr &t) { AddFloor(t.GetNavFloor()), Add(t.GetTriangleIndex()); }
    void Add(const Ostra::NavHalfEdgePtr &e) { AddFloor(e.GetNavFloor()), Add(e.GetHalfEdgeIndex()); }
};

// Takes --record_results out of argv; true when it was there.
inline bool TakeRecordFlag(int &argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--record_results") == 0) {
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    return false;
}

// The digest of what `write(FILE *)` writes: a benchmark's dump checked without a file.
template <typename Write> std::uint64_t DigestOfWritten(Write write) {
    char *bytes = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&bytes, &size);
    if (!f) std::abort();
    write(f);
    std::fclose(f);
    Digest d;
    d.Bytes(bytes, size);
    std::free(bytes);
    return d.h;
}

// Prints the case's digest; false when it differs from the recorded one.
inline bool Same(const char *name, std::uint64_t digest, std::uint64_t recorded) {
    const bool same = digest == recorded;
    std::printf("result check: %-28s 0x%016llxull %s\n", name, (unsigned long long)digest,
                same ? "same" : "DIFFERENT");
    return same;
}

} // namespace navdigest
