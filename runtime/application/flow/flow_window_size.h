#pragma once

#include "application/flow/flow_context.h"

namespace tarrowen {
namespace flow {

// The size of the application's main window, each side at least 8; 1280 x 720 without a window
// or without an application.
void window_size(const FlowContext *context, u32 &width, u32 &height);

} // namespace flow
} // namespace tarrowen
