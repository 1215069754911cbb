#pragma once

#include "application/rendering/render_interface.h"
#include "engine/renderer/device/command_stream.h"
#include "engine/scene/umbra_culler.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/mutex.h"

// Stand-ins for the render side of worlds until the render world exists: the render worlds made
// beside the application's worlds and their proxies.
namespace tarrowen {

class Application;
class RenderInterface;
class RenderWorld;
class World;

// The render device this executable carries; main() sets it from the build's compile definition,
// and the renderer set-up fills that device's parameter record.
enum RenderDeviceKind : u32 { RENDER_DEVICE_D3D12 = 0, RENDER_DEVICE_D3D11 = 1 };
inline RenderDeviceKind render_device_kind = RENDER_DEVICE_D3D12;

// World registration with the render thread comes with the render world.
namespace render_seam {
inline void register_world(RenderInterface &, World *, RenderWorld *) {}
inline void unregister_world(RenderInterface &, World *) {}
} // namespace render_seam

struct RenderProxy {
    RenderInterface *render_interface;
    u8 enabled;
    Mutex lock;
    RenderWorld *render_world;
};

class RenderWorld {
public:
    RenderWorld(RenderInterface &render_interface, const CullingSettings &culling)
        : render_interface(&render_interface), culling(culling), proxy(nullptr),
          change_streams(render_interface) {}
    ~RenderWorld() { discard_change_streams(); }

    // The state-reflection streams written since the render thread last took them; each writer
    // (a job, a component) appends its own.
    CommandStream *add_change_stream() {
        CommandStream *s = make_new<CommandStream>(*render_interface, *render_interface, 1024u, nullptr);
        change_streams.push_back(s);
        return s;
    }
    CommandStream *last_change_stream() {
        return change_streams.empty() ? add_change_stream() : change_streams.back();
    }
    void discard_change_streams() {
        for (CommandStream *s : change_streams)
            make_delete(*render_interface, s);
        change_streams.clear();
    }

    RenderInterface *render_interface;
    CullingSettings culling;
    RenderProxy *proxy;
    Array<CommandStream *> change_streams;
};

} // namespace tarrowen
