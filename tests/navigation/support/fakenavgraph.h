// A nav graph for the tests until the nav-graph group lands: a graph holder over a blob image with
// the stored vertex records (36 bytes, neighbour indices at 20) and nothing else filled in.
#pragma once

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/navgraph/navgraph.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace navtest {

struct FakeNavGraph {
    std::vector<std::uint64_t> storage; // 8-aligned bytes
    Ostra::NavGraph *graph = nullptr;   // one count held by this object

    // neighbours[v]: the end vertex of each outgoing edge of vertex v.
    explicit FakeNavGraph(const std::vector<std::vector<Ostra::u16>> &neighbours) {
        const Ostra::u32 vertexCount = Ostra::u32(neighbours.size());
        Ostra::u32 size = 36 + 36 * vertexCount;
        std::vector<Ostra::u32> listAt;
        for (const auto &list : neighbours) {
            listAt.push_back(size);
            size += Ostra::u32((2 * list.size() + 3) & ~size_t(3));
        }
        storage.assign((size + 7) / 8, 0);
        Ostra::u8 *bytes = reinterpret_cast<Ostra::u8 *>(storage.data());
        Put(bytes + 12, vertexCount);
        Put(bytes + 16, vertexCount ? 36 - 16 : 0);
        for (Ostra::u32 v = 0; v < vertexCount; ++v) {
            Ostra::u8 *record = bytes + 36 + 36 * v;
            Put(record + 20, Ostra::u32(neighbours[v].size()));
            Put(record + 24, Ostra::u32(listAt[v] - Ostra::u32(record + 24 - bytes)));
            if (!neighbours[v].empty())
                std::memcpy(bytes + listAt[v], neighbours[v].data(), 2 * neighbours[v].size());
        }
        graph = new (Ostra::MemoryHeap::GetGlobalHeap()->Alloc(sizeof(Ostra::NavGraph))) Ostra::NavGraph();
        graph->m_navGraphBlob = bytes;
        graph->m_graphIndex = 0;
    }
    FakeNavGraph(const FakeNavGraph &) = delete;
    FakeNavGraph &operator=(const FakeNavGraph &) = delete;
    ~FakeNavGraph() { graph->Release(); }

    // The graph is removed from its database: the holders see it unloaded.
    void Unload() { graph->m_navGraphBlob = nullptr; }

private:
    static void Put(Ostra::u8 *at, Ostra::u32 value) { std::memcpy(at, &value, 4); }
};

} // namespace navtest
