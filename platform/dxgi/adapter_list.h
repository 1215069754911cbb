#pragma once

#include "dxgi/dxgi.h"

namespace tarrowen::dxgi {

enum : u32 { MAX_ADAPTERS = 8, MAX_OUTPUTS = 8, MAX_MODES = 64 };

struct OutputData {
    WCHAR name[32];
    RECT desktop;
    HMONITOR monitor;
    DXGI_MODE_DESC modes[MAX_MODES];
    u32 mode_count;
};

// One adapter as a factory saw it when it was made.
struct AdapterData {
    DXGI_ADAPTER_DESC desc;
    i32 vulkan_index; // -1 for an injected adapter
    OutputData outputs[MAX_OUTPUTS];
    u32 output_count;
};

struct AdapterList {
    AdapterData adapters[MAX_ADAPTERS];
    u32 count;
};

// The injected adapters when a test set them, else the Vulkan physical devices, the first with
// SDL's displays (or the virtual output) as its outputs.
void collect_adapters(AdapterList &list);

// UTF-8 into a bounded, terminated 16-bit string (characters beyond the BMP become U+FFFD).
void utf8_to_wide(const char *text, WCHAR *out, u32 capacity);

} // namespace tarrowen::dxgi
