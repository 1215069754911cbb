#pragma once
// A Steam core made over an in-process stand-in, as the user `user` with the given settings.
#include "foundation/config/config_value.h"
#include "foundation/config/global_allocators.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log_capture.h"
#include "steam/steam_core_impl.h"
#include "steamlo/core.h"
#include "steamlo/ops.h"
#include "support/steam/steam_world.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarrowen::test {

using steam::MAX_TICKET_TEXT;
using steam::SteamCoreImpl;
using steam::SteamEvent;
using steam::SteamEventCallback;

// The lines of a channel with their level ("warning: ", "error: ") and without time stamps.
inline std::vector<std::string> leveled_lines(const LogCapture &log, const char *channel) {
    std::vector<std::string> out;
    const std::string label = std::string("[") + channel + "] ";
    for (const std::string &w : log.written()) {
        std::string line = without_time_stamp(w);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const size_t at = line.find(label);
        if (at == std::string::npos) continue;
        std::string level = line.substr(0, at);
        while (!level.empty() && level.back() == ' ')
            level.pop_back(); // labels are padded
        if (!level.empty()) level += ' ';
        if (level.empty() || level == "warning: " || level == "error: ")
            out.push_back(level + line.substr(at + label.size()));
    }
    return out;
}

class SteamCoreTest : public WithGlobalAllocators {
protected:
    static constexpr u32 APP_ID = 0x7A000123;

    SteamCoreTest() : user(&world.add_user("ana", 7, APP_ID)), scope(*user) {}
    ~SteamCoreTest() override { stop(); }

    // A new core; its early_init has run with the settings.
    void start(const std::string &settings) {
        stop();
        ConfigValue root(memory_globals::default_allocator());
        ASSERT_EQ(config::parse(settings.c_str(), u32(settings.size()), root), nullptr) << settings;
        block = make_const_config(memory_globals::default_allocator(), root).pointer;
        core = std::make_unique<SteamCoreImpl>();
        ASSERT_TRUE(core->early_init(ConstConfigItem::root(block)));
    }
    void stop() {
        core.reset();
        if (block) memory_globals::default_allocator().deallocate(block);
        block = nullptr;
    }
    std::vector<std::string> lines(const char *channel) const { return leveled_lines(log, channel); }

    LogCapture log;
    SteamWorld world;
    steamlo::UserContext *user;
    ScopedSteamUser scope;
    void *block = nullptr;
    std::unique_ptr<SteamCoreImpl> core;
};

} // namespace tarrowen::test
