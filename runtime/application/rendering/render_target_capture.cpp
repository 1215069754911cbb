#include "application/rendering/render_target_capture.h"

#include "application/rendering/render_interface.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/resource_set.h"
#include "foundation/io/output_archive.h"
#include "foundation/network/file_client.h"
#include "foundation/network/file_utilities.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const CAPTURE_CHANNEL = "Renderer";

const char *failed(const char *reason) {
    logging::log(LOG_ERROR, CAPTURE_CHANNEL, reason);
    return reason;
}

// What is read back: the target, or for a back buffer its current swap chain's instance.
struct CaptureTarget {
    bool found;
    RenderResource resource;
    u32 width, height;
};

// The render thread switches the current swap chain and resizes its instances: a back buffer's
// instance is looked up there, between its commands.
CaptureTarget back_buffer_instance(RenderInterface &ri, const RenderTargetDescription &back_buffer) {
    struct Lookup {
        RenderDevice *device;
        const RenderTargetDescription *back_buffer;
        CaptureTarget found;
    } lookup = {ri.device, &back_buffer, {}};
    Lookup *at = &lookup;
    u8 data[16] = {};
    memcpy(data, &at, sizeof at);
    ri.run_on_render_thread(
        [](void *d) {
            Lookup *l;
            memcpy(&l, d, sizeof l);
            if (const RenderTargetDescription *i =
                    l->device->find_render_target(*l->back_buffer, NO_SWAP_CHAIN))
                l->found = {true, i->resource, i->width, i->height};
        },
        data);
    ri.wait_for_fence(ri.create_fence(), true, false);
    return lookup.found;
}

} // namespace

void RenderInterface::capture_render_target(const RenderResource &target, Allocator &a, void **pixels) {
    struct {
        RenderResource resource;
        u64 allocator, out;
    } request = {target, u64(reinterpret_cast<uintptr_t>(&a)), u64(reinterpret_cast<uintptr_t>(pixels))};
    send(RENDER_COMMAND_READ_BACK, request);
}

const char *save_render_target(RenderInterface &ri, IdString32 name, const char *path) {
    if (!ri.rendering()) {
        // A build or run without a render device: nothing was drawn, which is no fault.
        const char *reason = "save_render_target: rendering is off, no image is written";
        logging::log(LOG_INFO, CAPTURE_CHANNEL, reason);
        return reason;
    }
    RenderResource *resource = ri.global_resources ? ri.global_resources->find(name) : nullptr;
    const bool back_buffer = resource && resource->type == RenderResource::BACK_BUFFER;
    if (!resource || (resource->type != RenderResource::RENDER_TARGET && !back_buffer))
        return failed(temp_printf("save_render_target: no render target %s", name.to_string()));
    const RenderTargetDescription &target = *reinterpret_cast<const RenderTargetDescription *>(resource);
    // The device reads back four bytes a pixel: other formats would be saved as garbage. Back
    // buffers are 8-bit RGBA.
    if (!back_buffer && target.format != PIXEL_FORMAT_R8G8B8A8)
        return failed(temp_printf("save_render_target: %s is not an R8G8B8A8 target", name.to_string()));

    // A back buffer is read as its current swap chain's instance, of that chain's size.
    const CaptureTarget instance = back_buffer && ri.device
                                       ? back_buffer_instance(ri, target)
                                       : CaptureTarget{true, target.resource, target.width, target.height};
    if (!instance.found)
        return failed(temp_printf("save_render_target: %s has no swap chain", name.to_string()));

    // The device hands back tightly packed 8-bit B, G, R, A rows from the allocator given.
    Allocator &a = ri;
    void *pixels = nullptr;
    ri.capture_render_target(instance.resource, a, &pixels);
    ri.wait_for_fence(ri.create_fence(), true, false);
    if (!pixels)
        return failed(temp_printf("save_render_target: %s could not be read back", name.to_string()));
    // A window shows no alpha: its image is opaque, whatever the back buffer's alpha holds (0
    // where it was cleared), so a viewer shows what the window showed.
    if (back_buffer)
        for (u64 i = 3; i < u64(instance.width) * instance.height * 4; i += 4)
            static_cast<u8 *>(pixels)[i] = 255;

    FileClient disk("");
    make_parent_directories(disk, path);
    OutputBufferResult opened = disk.open_output(path, a, false, false);
    const char *error = nullptr;
    if (!opened.buffer) {
        error = failed(temp_printf("save_render_target: cannot open `%s`: %s", path,
                                   opened.error ? opened.error : "unknown error"));
    } else {
        DDSImage image(a);
        image.format = PIXEL_FORMAT_R8G8B8A8; // B, G, R, A in memory, as the device reads it back
        image.image_kind = IMAGE_KIND_2D;
        image.width = instance.width;
        image.height = instance.height;
        image.layers = 1;
        image.mip_levels = 1;
        image.surfaces.push_back(pixels);
        OutputArchive archive(static_cast<SharedPtr<OutputBuffer> &&>(opened.buffer));
        if (const char *refused = DDSImage::save(image, archive)) error = failed(refused);
        archive.buffer->flush();
    }
    a.deallocate(pixels);
    return error;
}

} // namespace tarrowen
