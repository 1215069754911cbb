#pragma once

#include "foundation/config/const_config_item.h"

namespace tarrowen {

// Render configuration lists may hold {type = "static_branch"} nodes that pick their "pass" or
// "fail" list by platform ("platform" holding "win", or "platforms" naming "win"), render settings
// and render caps.
namespace static_branch {

bool is_branch(ConstConfigItem node);
// Whether the platform, render settings and render caps tests all pass.
bool passes(ConstConfigItem node);
// The chosen list: "pass" when every test passes, else "fail"; nil when that list is missing.
ConstConfigItem chosen_list(ConstConfigItem node);

} // namespace static_branch

} // namespace tarrowen
