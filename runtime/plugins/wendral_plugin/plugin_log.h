// The development build's kit log: every kit line goes through the kit's own outputs and then,
// as one line on "Wendral", to the engine log at the level its message id gives.
#pragma once

#include "application/plugin/engine_api.h"
#include "wendralruntime/log/log.h"

#include <atomic>

namespace wendral_plugin {

class PluginLog final : public Ostra::DefaultLog {
public:
    static constexpr unsigned LineCapacity = 2048;

    // Kit lines may come from any thread; the table is swapped atomically.
    void SetEngineLog(const LoggingApi *logging) { m_logging.store(logging, std::memory_order_release); }

    // Drops texts of two characters or fewer, cuts a text to one line buffer and removes one
    // trailing line feed.
    void Output(const Ostra::LogMessageId &id, const char *text) override;

private:
    std::atomic<const LoggingApi *> m_logging{nullptr};
};

#ifdef WENDRAL_DEV
extern PluginLog plugin_log;
#endif

} // namespace wendral_plugin
