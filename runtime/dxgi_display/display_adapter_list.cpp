/*
 * Walks the adapters of a DXGI factory and the outputs of each, and copies what DXGI reports into
 * info objects made with the caller's allocator. list_display_adapters drives the walk,
 * output_info fills in one output, and adapter_description_utf8 converts the adapter's name. Each
 * adapter and output handed out by the enumeration carries a reference, released once its data is
 * copied.
 */
#include "dxgi_display/display_adapter_list.h"

#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/encoding.h"

#include <cstring>

namespace tarrowen {

void adapter_description_utf8(const WCHAR *description, char *out, u32 size) {
    u32 used = 0;
    for (u32 i = 0; i < 128 && description[i]; ++i) {
        i32 c = description[i];
        // A surrogate pair makes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The extra ++i steps over the low half.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < 128 && description[i + 1] >= 0xDC00 &&
            description[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (description[i + 1] - 0xDC00);
            ++i;
        }
        char bytes[8];
        const u32 n = u32(encoding::utf8_encode(c, bytes) - bytes);
        if (used + n > size - 1) break;
        memcpy(out + used, bytes, n);
        used += n;
    }
    out[used] = 0;
}

namespace {

DisplayOutputInfo *output_info(Allocator &a, IDXGIOutput *out) {
    DXGI_OUTPUT_DESC od;
    out->GetDesc(&od);
    DisplayOutputInfo *oi = make_new<DisplayOutputInfo>(a, a);
    oi->left = od.DesktopCoordinates.left;
    oi->top = od.DesktopCoordinates.top;
    oi->right = od.DesktopCoordinates.right;
    oi->bottom = od.DesktopCoordinates.bottom;
    UINT count = 0;
    out->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &count, nullptr);
    TempAllocator temp;
    // The first call only fetched the count. An output without modes still gets room for one, so
    // the request is never for zero bytes.
    DXGI_MODE_DESC *modes =
        static_cast<DXGI_MODE_DESC *>(temp.allocate(sizeof(DXGI_MODE_DESC) * (count ? count : 1), 4).pointer);
    out->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &count, modes);
    for (UINT m = 0; m < count; ++m) {
        if (m > 0 && modes[m].Width == modes[m - 1].Width && modes[m].Height == modes[m - 1].Height) continue;
        oi->modes.push_back({modes[m].Width, modes[m].Height});
    }
    return oi;
}

} // namespace

void list_display_adapters(Allocator &a, Array<DisplayAdapterInfo *> &list) {
    IDXGIFactory *f = nullptr;
    if (FAILED(CreateDXGIFactory(IID_IDXGIFactory, (void **)&f))) return;
    IDXGIAdapter *ad = nullptr;
    for (UINT i = 0; f->EnumAdapters(i, &ad) != DXGI_ERROR_NOT_FOUND; ++i) {
        DXGI_ADAPTER_DESC desc;
        ad->GetDesc(&desc);
        DisplayAdapterInfo *info = make_new<DisplayAdapterInfo>(a, a);
        // 128 UTF-16 units need at most 3 UTF-8 bytes each, 384 in all, so no name is cut short
        // here.
        char name[512];
        adapter_description_utf8(desc.Description, name, sizeof name);
        info->name = name;
        IDXGIOutput *out = nullptr;
        for (UINT o = 0; ad->EnumOutputs(o, &out) != DXGI_ERROR_NOT_FOUND; ++o) {
            info->outputs.push_back(output_info(a, out));
            out->Release();
        }
        list.push_back(info);
        ad->Release();
    }
    f->Release();
}

} // namespace tarrowen
