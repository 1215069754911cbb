#pragma once

#include "foundation/types.h"

// Result codes, feature levels and formats as plain numbers, so that code without a Direct3D
// library (the D3D11 executable, graphics-off runs) can name them in its reports.
namespace tarrowen {

enum : u32 {
    HRESULT_S_OK = 0x00000000,
    HRESULT_S_FALSE = 0x00000001,
    HRESULT_E_NOTIMPL = 0x80004001,
    HRESULT_E_FAIL = 0x80004005,
    HRESULT_E_OUTOFMEMORY = 0x8007000E,
    HRESULT_E_INVALIDARG = 0x80070057,
    HRESULT_DXGI_ERROR_INVALID_CALL = 0x887A0001,
    HRESULT_DXGI_ERROR_UNSUPPORTED = 0x887A0004,
    HRESULT_DXGI_ERROR_DEVICE_REMOVED = 0x887A0005,
    HRESULT_DXGI_ERROR_DEVICE_HUNG = 0x887A0006,
    HRESULT_DXGI_ERROR_DEVICE_RESET = 0x887A0007,
    HRESULT_DXGI_ERROR_WAS_STILL_DRAWING = 0x887A000A,
    HRESULT_DXGI_ERROR_DRIVER_INTERNAL_ERROR = 0x887A0020,
    HRESULT_DXGI_ERROR_ACCESS_DENIED = 0x887A002B,
};

// The Direct3D feature levels, as the devices report them.
enum : u32 {
    FEATURE_LEVEL_9_1 = 0x9100,
    FEATURE_LEVEL_9_2 = 0x9200,
    FEATURE_LEVEL_9_3 = 0x9300,
    FEATURE_LEVEL_10_0 = 0xA000,
    FEATURE_LEVEL_10_1 = 0xA100,
    FEATURE_LEVEL_11_0 = 0xB000,
    FEATURE_LEVEL_11_1 = 0xB100,
    FEATURE_LEVEL_12_0 = 0xC000,
    FEATURE_LEVEL_12_1 = 0xC100,
};

inline bool hresult_failed(u32 hr) {
    return i32(hr) < 0;
}

// The symbolic name of one of the sixteen codes the renderers report, else "Unknown Error".
const char *hresult_name(u32 hr);

// "DX11_0" for FEATURE_LEVEL_11_0 and so on; "" for a level that has no name.
const char *feature_level_name(u32 level);

// The format enumerator's name, or "Unkown format" (the text logs and reports have always had).
const char *dxgi_format_name(u32 format);

} // namespace tarrowen
