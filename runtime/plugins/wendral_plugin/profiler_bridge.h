// The kit's timing markers as engine profiler scopes. The kit opens markers on any thread, so
// the table is swapped atomically; without a table the markers go nowhere.
#pragma once

#include "application/plugin/engine_api.h"
#include "wendralruntime/base/basesystem.h"

#include <atomic>

namespace wendral_plugin {

class ProfilerBridge final : public Ostra::PerfMarkerInterface {
public:
    void SetTable(const ProfilerApi *table) { m_table.store(table, std::memory_order_release); }
    const ProfilerApi *GetTable() const { return m_table.load(std::memory_order_acquire); }

    void BeginMarker(const char *name) override;
    void EndMarker() override;

private:
    std::atomic<const ProfilerApi *> m_table{nullptr};
};

extern ProfilerBridge profiler_bridge;

} // namespace wendral_plugin
