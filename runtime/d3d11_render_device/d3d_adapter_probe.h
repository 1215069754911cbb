#pragma once

#include "application/application/system_report_sections.h"

namespace tarrowen {

// The system report's adapters: each adapter's description, the highest feature level a device
// reaches on it ("Obsolete" when none can be made) and its dedicated video memory.
u32 probe_graphics_adapters(GraphicsAdapterEntry *entries, u32 capacity);

// Makes the system report list adapters through the probe above (the Direct3D 11 executable's main).
void install_d3d11_adapter_probe();

} // namespace tarrowen
