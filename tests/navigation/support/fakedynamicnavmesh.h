// Rebuild queries with chosen outcomes, and a thread that serves a world's query queue.
#pragma once

#include "navigation/support/testmesh.h"

#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/world.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <utility>

namespace navtest {

// Makes rebuild queries whose result is chosen per cell position (success unless told). A query
// that takes at least one tag volume gives every floor of its NavCell a rebuilt blob, a full-cell
// square flagged rebuilt, even when it fails; one that takes none gives every floor back its
// generated blob.
struct FakeDynamicNavMesh final : Ostra::DynamicNavMeshQueryFactory {
    std::map<std::pair<Ostra::i32, Ostra::i32>, Ostra::u32> results;
    std::atomic<int> computed{0};
    BlobImage rebuilt;

    FakeDynamicNavMesh() {
        TestFloor floor;
        floor.AddSquare(0, 0, 32, 32);
        rebuilt = TestMesh::BuildFloor(floor, 32);
        reinterpret_cast<Ostra::NavFloorBlob *>(rebuilt.data())->m_rebuilt = 1;
    }

    struct Query final : Ostra::DynamicNavMeshQuery {
        explicit Query(FakeDynamicNavMesh *fake) : m_fake(fake) {}
        void Compute(Ostra::WorkingMemory *) override {
            const Ostra::NavCell &cell = *GetNavCell();
            const auto chosen = m_fake->results.find({cell.GetCellPos().x, cell.GetCellPos().y});
            m_result =
                chosen == m_fake->results.end() ? Ostra::DynamicNavMeshQueryResult_Success : chosen->second;
            Ostra::Array<Ostra::TagVolume *> volumes;
            CollectTagVolumes(volumes);
            m_results.Resize(cell.m_floorCount);
            for (Ostra::u32 f = 0; f < cell.m_floorCount && !volumes.IsEmpty(); ++f) {
                m_results[f].Adopt(new Ostra::TypedBlobHandler<Ostra::NavFloorBlob>());
                void *blob = m_results[f]->AllocateBlob(m_fake->rebuilt.size, sizeof(Ostra::NavFloorBlob));
                std::memcpy(blob, m_fake->rebuilt.data(), m_fake->rebuilt.size);
            }
            ++m_fake->computed;
        }
        FakeDynamicNavMesh *m_fake;
    };

    Ostra::DynamicNavMeshQuery *CreateDynamicNavMeshQuery() override { return new Query(this); }
};

// Drains a queue of the world on its own thread until destroyed.
class QueuePump {
public:
    QueuePump(Ostra::World &world, Ostra::u32 queueIndex)
        : m_thread([this, &world, queueIndex] {
              Ostra::WorkingMemory memory;
              while (!m_stop.load()) {
                  if (world.ProcessAsyncQueries(queueIndex, &memory) == 0) std::this_thread::yield();
              }
          }) {}
    ~QueuePump() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace navtest
