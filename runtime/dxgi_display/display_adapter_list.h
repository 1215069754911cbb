#pragma once

#include "dxgi/dxgi.h"
#include "engine/renderer/device/display_adapters.h"

namespace tarrowen {

// An adapter's UTF-16 description in UTF-8, at most `size` - 1 bytes; a character that does not
// fit whole is dropped with the rest.
void adapter_description_utf8(const WCHAR *description, char *out, u32 size);

// Every adapter of a factory of its own, with its outputs and their display modes in format 28;
// a mode of the size just before it (another refresh rate or scaling) is dropped. The caller holds
// its device's driver-call guard.
void list_display_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list);

} // namespace tarrowen
