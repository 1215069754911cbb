/*
 * Wraps one collected output record as an IDXGIOutput. The object keeps a copy of the record, so
 * the list it came from can be freed, and its answers do not follow later display changes.
 */
#include "dxgi/output.h"

#include "dxgi/com_object.h"

#include <cstring>

namespace tarrowen::dxgi {

namespace {

class Output final : public ComObject<IDXGIOutput> {
public:
    explicit Output(const OutputData &data) : _data(data) {}

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC *desc) override {
        if (!desc) return E_INVALIDARG;
        memset(desc, 0, sizeof(*desc));
        // Copies as many bytes as the DXGI field holds, so _data.name must be at least that large.
        memcpy(desc->DeviceName, _data.name, sizeof(desc->DeviceName));
        desc->DesktopCoordinates = _data.desktop;
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        desc->Monitor = _data.monitor;
        return S_OK;
    }

    // Called twice by convention: with a null desc to learn the count, then with an array whose
    // capacity is in count.
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT format, UINT, UINT *count,
                                                 DXGI_MODE_DESC *desc) override {
        if (!count) return E_INVALIDARG;
        // Displays scan out 8-bit colour; other formats have no modes.
        const u32 available = format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM
                                  ? _data.mode_count
                                  : 0;
        if (!desc) {
            *count = available;
            return S_OK;
        }
        // With 20 modes and room for 5, five are written, count stays 5 and the result is
        // DXGI_ERROR_MORE_DATA; with room for 30, count becomes 20 and the result is S_OK.
        const u32 n = *count < available ? *count : available;
        for (u32 i = 0; i < n; ++i) {
            desc[i] = _data.modes[i];
            // Both accepted formats share one mode list, so the format asked for is stamped on
            // each copy.
            desc[i].Format = format;
        }
        *count = n;
        return n < available ? DXGI_ERROR_MORE_DATA : S_OK;
    }

private:
    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void **parent) override {
        return parent_of(nullptr, iid, parent);
    }

    bool answers(REFIID iid) const override {
        return is(iid, IID_IUnknown) || is(iid, IID_IDXGIObject) || is(iid, IID_IDXGIOutput);
    }

    OutputData _data;
};

} // namespace

IDXGIOutput *make_output(const OutputData &data) {
    return ComObject<IDXGIOutput>::create<Output>(data);
}

} // namespace tarrowen::dxgi
