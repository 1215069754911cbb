/*
 * Picks one of a node's two lists by testing platform, then render settings, then render caps,
 * where a test the node leaves out counts as passed, so a node without conditions yields "pass".
 */
#include "engine/renderer/static_branch.h"

#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"

#include <cstring>

namespace tarrowen {

namespace static_branch {

namespace {

// A "platform" string decides alone, and "platforms" is then ignored. The string matches by
// substring, list elements by the whole name: "win32" passes as the string but not as an element.
// An empty list fails.
bool platform_passes(ConstConfigItem node) {
    const ConstConfigItem platform = node["platform"];
    if (platform.type == ConstConfigItem::STRING) return strstr(platform.c_str(), "win") != nullptr;
    const ConstConfigItem platforms = node["platforms"];
    if (platforms.type != ConstConfigItem::ARRAY) return true;
    for (u32 i = 0; i < platforms.size(); ++i) {
        if (strcmp(platforms.element(i).c_str(), "win") == 0) return true;
    }
    return false;
}

} // namespace

bool is_branch(ConstConfigItem node) {
    return strcmp(node["type"].c_str(), "static_branch") == 0;
}

bool passes(ConstConfigItem node) {
    bool pass = platform_passes(node);
    const ConstConfigItem settings = node["render_settings"];
    // Once one test has failed, the later comparisons are skipped.
    if (pass && settings.type == ConstConfigItem::OBJECT)
        pass = render_settings::matches(render_globals::settings(), settings);
    const ConstConfigItem caps = node["render_caps"];
    if (pass && caps.type == ConstConfigItem::OBJECT)
        pass = render_settings::matches(render_globals::caps(), caps);
    return pass;
}

ConstConfigItem chosen_list(ConstConfigItem node) {
    const ConstConfigItem list = node[passes(node) ? "pass" : "fail"];
    return list.type == ConstConfigItem::ARRAY ? list : ConstConfigItem{nullptr, ConstConfigItem::NIL, 0};
}

} // namespace static_branch

} // namespace tarrowen
