#pragma once

// Our DXGI: the factory, adapters, outputs and swap chains the Direct3D 12 device calls, shaped
// like the COM interfaces it was written against (vkd3d's IUnknown, WCHAR strings of 16 bits) but
// written from what the device uses. Adapters are the Vulkan physical devices; outputs are SDL's
// displays, or one virtual 1280x720 output when SDL video is not running; a window is an
// SDL_Window created with SDL_WINDOW_VULKAN, passed as the HWND.

#include "d3d12/d3d12.h"

typedef void *HWND;
typedef void *HMONITOR;

// RECT comes with vkd3d's headers (D3D12_RECT).

// Results. Values are the system's, so that reports print the names the engine knows.
#ifndef DXGI_ERROR_UNSUPPORTED
#define DXGI_ERROR_UNSUPPORTED _HRESULT_TYPEDEF_(0x887a0004)
#endif
#ifndef DXGI_ERROR_INVALID_CALL
#define DXGI_ERROR_INVALID_CALL _HRESULT_TYPEDEF_(0x887a0001)
#endif
#ifndef DXGI_ERROR_NOT_FOUND
#define DXGI_ERROR_NOT_FOUND _HRESULT_TYPEDEF_(0x887a0002)
#endif
#ifndef DXGI_ERROR_MORE_DATA
#define DXGI_ERROR_MORE_DATA _HRESULT_TYPEDEF_(0x887a0003)
#endif
#ifndef DXGI_ERROR_DEVICE_REMOVED
#define DXGI_ERROR_DEVICE_REMOVED _HRESULT_TYPEDEF_(0x887a0005)
#endif
#define DXGI_ERROR_DEVICE_HUNG _HRESULT_TYPEDEF_(0x887a0006)
#define DXGI_ERROR_DEVICE_RESET _HRESULT_TYPEDEF_(0x887a0007)
#define DXGI_ERROR_WAS_STILL_DRAWING _HRESULT_TYPEDEF_(0x887a000a)
#define DXGI_ERROR_DRIVER_INTERNAL_ERROR _HRESULT_TYPEDEF_(0x887a0020)
#define DXGI_ERROR_NOT_CURRENTLY_AVAILABLE _HRESULT_TYPEDEF_(0x887a0022)
#define DXGI_ERROR_ACCESS_DENIED _HRESULT_TYPEDEF_(0x887a002b)
#define DXGI_STATUS_OCCLUDED _HRESULT_TYPEDEF_(0x087a0001)

enum : UINT {
    DXGI_USAGE_SHADER_INPUT = 0x10,
    DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20,
    DXGI_ENUM_MODES_INTERLACED = 1,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING = 2048,
    DXGI_PRESENT_ALLOW_TEARING = 0x200,
    DXGI_MWA_NO_ALT_ENTER = 2,
    DXGI_PRESENT_TEST = 0x1,
};
typedef UINT DXGI_USAGE;

enum DXGI_MODE_SCANLINE_ORDER {
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1
};
enum DXGI_MODE_SCALING {
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_CENTERED = 1,
    DXGI_MODE_SCALING_STRETCHED = 2
};
enum DXGI_MODE_ROTATION { DXGI_MODE_ROTATION_UNSPECIFIED = 0, DXGI_MODE_ROTATION_IDENTITY = 1 };
enum DXGI_SCALING { DXGI_SCALING_STRETCH = 0, DXGI_SCALING_NONE = 1, DXGI_SCALING_ASPECT_RATIO_STRETCH = 2 };
enum DXGI_SWAP_EFFECT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};
enum DXGI_ALPHA_MODE {
    DXGI_ALPHA_MODE_UNSPECIFIED = 0,
    DXGI_ALPHA_MODE_PREMULTIPLIED = 1,
    DXGI_ALPHA_MODE_IGNORE = 3
};

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
};

struct DXGI_ADAPTER_DESC {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
};

struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};

struct DXGI_SWAP_CHAIN_DESC1 {
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    DXGI_SCALING Scaling;
    DXGI_SWAP_EFFECT SwapEffect;
    DXGI_ALPHA_MODE AlphaMode;
    UINT Flags;
};

struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC {
    DXGI_RATIONAL RefreshRate;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
    BOOL Windowed;
};

struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};

// Interface ids of this layer (our own values: nothing outside the process sees them).
extern const IID IID_IDXGIObject;
extern const IID IID_IDXGIOutput;
extern const IID IID_IDXGIAdapter;
extern const IID IID_IDXGIFactory;
extern const IID IID_IDXGIFactory1;
extern const IID IID_IDXGIFactory2;
extern const IID IID_IDXGIFactory4;
extern const IID IID_IDXGIFactory5;
extern const IID IID_IDXGISwapChain;
extern const IID IID_IDXGISwapChain1;
extern const IID IID_IDXGISwapChain3;
extern const IID IID_IDXGIDevice;
extern const IID IID_IDXGISwapChainSource;

struct IDXGIObject : public IUnknown {
    // The object this one came from: an adapter's factory, a device's adapter. E_NOINTERFACE when
    // there is none or it does not answer `iid`.
    virtual HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void **parent) = 0;
};

struct IDXGIOutput : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC *desc) = 0;
    // With `desc` null, the number of modes of `format`; else up to *count of them, and
    // DXGI_ERROR_MORE_DATA when there were more.
    virtual HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT *count,
                                                         DXGI_MODE_DESC *desc) = 0;
};

struct IDXGIAdapter : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput **output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC *desc) = 0;
};

// The colour spaces a chain may present in; this layer presents sRGB only.
enum DXGI_COLOR_SPACE_TYPE {
    DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 = 0,
    DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709 = 1,
    DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 = 12,
};
enum DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG { DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT = 1 };

struct IDXGISwapChain : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE Present(UINT sync_interval, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void **surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput *target) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL *fullscreen, IDXGIOutput **target) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC *desc) = 0;
    // All references from GetBuffer must be released first, else DXGI_ERROR_INVALID_CALL. Zero
    // keeps the count, DXGI_FORMAT_UNKNOWN the format; a zero size takes the window's.
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                                    UINT flags) = 0;
    // Resizes the window to the mode's size (a zero size leaves it); the buffers keep theirs
    // until ResizeBuffers. Window-less chains have no target and answer S_OK.
    virtual HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC *mode) = 0;
    // The output the window is on; window-less chains have none (DXGI_ERROR_UNSUPPORTED).
    virtual HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput **output) = 0;
};

struct IDXGISwapChain1 : public IDXGISwapChain {
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1 *desc) = 0;
};

struct IDXGISwapChain3 : public IDXGISwapChain1 {
    virtual UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() = 0;
    // *support gets DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT for the colour spaces the
    // chain can present in, else 0.
    virtual HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE space, UINT *support) = 0;
    // E_INVALIDARG for a colour space the chain cannot present in.
    virtual HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE space) = 0;
};

struct IDXGIFactory : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter **adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND window, UINT flags) = 0;
    // For a device that answers IDXGISwapChainSource (the Direct3D 11 layer's devices), which makes
    // the chain; anything else is DXGI_ERROR_INVALID_CALL.
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown *device, DXGI_SWAP_CHAIN_DESC *desc,
                                                      IDXGISwapChain **swap_chain) = 0;
};

// The DXGI side of a Direct3D 11 device: its adapter, and through that the factory.
struct IDXGIDevice : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter **adapter) = 0;
};

struct IDXGIFactory2;
// Implemented by devices that make their swap chains themselves over one of this layer's chains
// (made with `factory`'s CreateSwapChainForHwnd); IDXGIFactory::CreateSwapChain hands them the call.
struct IDXGISwapChainSource : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChain(IDXGIFactory2 *factory,
                                                      const DXGI_SWAP_CHAIN_DESC *desc,
                                                      IDXGISwapChain **swap_chain) = 0;
};

struct IDXGIFactory1 : public IDXGIFactory {};

struct IDXGIFactory2 : public IDXGIFactory1 {
    // `device` is the direct command queue. A null window makes a window-less chain of plain
    // textures that presents by moving to the next buffer.
    virtual HRESULT STDMETHODCALLTYPE
    CreateSwapChainForHwnd(IUnknown *device, HWND window, const DXGI_SWAP_CHAIN_DESC1 *desc,
                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC *fullscreen_desc,
                           IDXGIOutput *restrict_to_output, IDXGISwapChain1 **swap_chain) = 0;
};

struct IDXGIFactory3 : public IDXGIFactory2 {};
struct IDXGIFactory4 : public IDXGIFactory3 {};

enum DXGI_FEATURE { DXGI_FEATURE_PRESENT_ALLOW_TEARING = 0 };

struct IDXGIFactory5 : public IDXGIFactory4 {
    // Presents here always wait for the vertical blank: tearing is never supported (0).
    virtual HRESULT STDMETHODCALLTYPE CheckFeatureSupport(DXGI_FEATURE feature, void *data, UINT size) = 0;
};

HRESULT CreateDXGIFactory(REFIID iid, void **factory);
HRESULT CreateDXGIFactory1(REFIID iid, void **factory);
HRESULT CreateDXGIFactory2(UINT flags, REFIID iid, void **factory);

namespace tarrowen::dxgi {

// An output as a test describes it: name, desktop rectangle and its modes, in order.
struct OutputRecord {
    const char *name;
    RECT desktop;
    const DXGI_MODE_DESC *modes;
    u32 mode_count;
};

// An adapter as a test describes it. Injected adapters cannot create devices.
struct AdapterRecord {
    const char *description; // UTF-8
    u32 vendor_id;
    u32 device_id;
    u32 sub_sys_id;
    u32 revision;
    u64 dedicated_video_memory;
    LUID luid;
    const OutputRecord *outputs;
    u32 output_count;
};

// Factories made after this call list `adapters` instead of the Vulkan devices; a null list goes
// back to Vulkan. The records must outlive those factories.
void inject_adapters(const AdapterRecord *adapters, u32 count);

} // namespace tarrowen::dxgi
