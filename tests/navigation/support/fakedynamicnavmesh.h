// Rebuild queries with chosen outcomes, and a thread that serves a world's query queue.
#pragma once

#include "navigation/support/testmesh.h"

#include "navigation/support/testworld.h"
#include "wendralruntime/dynamicnavmesh/dynamicnavmeshquery.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/navcell.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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
        void ProcessStep(Ostra::WorkingMemory *) override {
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

// Rebuild queries that cut nothing: every floor keeps its blob, as before floors were cut.
struct UncutDynamicNavMesh final : Ostra::DynamicNavMeshQueryFactory {
    struct Query final : Ostra::DynamicNavMeshQuery {
        void ProcessStep(Ostra::WorkingMemory *) override {
            m_results.ClearAndRelease();
            m_result = Ostra::DynamicNavMeshQueryResult_Success;
        }
    };
    Ostra::DynamicNavMeshQuery *CreateDynamicNavMeshQuery() override { return new Query(); }
};

// Serves a world's queue on its own thread until destroyed. A queue is used by one thread at a time,
// so the pump and the test's updates take turns through `lock`; the queries still run, finish and
// report on the pump's thread.
class QueuePump {
public:
    QueuePump(Ostra::World &world, Ostra::u32 queueIndex)
        : m_thread([this, &world, queueIndex] {
              while (!m_stop.load()) {
                  Ostra::u32 ran;
                  {
                      std::lock_guard<std::mutex> guard(lock);
                      ran = RunQueuedQueries(world, queueIndex);
                  }
                  if (ran == 0) std::this_thread::yield();
              }
          }) {}
    ~QueuePump() {
        m_stop = true;
        m_thread.join();
    }

    std::mutex lock;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace navtest
