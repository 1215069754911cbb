#pragma once

#include "application/gui/ivf_stream.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/os/semaphore.h"

#include <atomic>

namespace tarrowen {

class RenderInterface;
class ResourceManager;
class ThreadManager;

// A video played into two textures: luma, and the two chroma planes interleaved.
class IvfPlayer {
public:
    virtual ~IvfPlayer() {}
    virtual void release_textures(RenderInterface *render_interface) = 0;
    // Once a frame on the owner's thread: advances the clock and steps the stream and the decoder.
    virtual void update(float dt, RenderInterface *render_interface) = 0;
    virtual void set_speed(float speed) = 0;
    virtual void set_loop(bool loop) = 0;
    virtual void restart() = 0;
    virtual u32 frame_count() const = 0;
    virtual u32 frames_played() const = 0;
    virtual u32 loop_count() const = 0;
    // 0 the luma texture, 1 the chroma texture.
    virtual const TextureDescription *texture_component(u32 index) const = 0;
    virtual bool has_audio() const = 0;
    // 0: two textures (luma, chroma); 1: three, one per plane.
    virtual u32 texture_layout() const = 0;
};

// What plays without rendering.
class NullIvfPlayer : public IvfPlayer {
public:
    void release_textures(RenderInterface *) override {}
    void update(float, RenderInterface *) override {}
    void set_speed(float) override {}
    void set_loop(bool) override {}
    void restart() override {}
    u32 frame_count() const override { return 1; }
    u32 frames_played() const override { return 0; }
    u32 loop_count() const override { return 0; }
    const TextureDescription *texture_component(u32) const override { return nullptr; }
    bool has_audio() const override { return false; }
    u32 texture_layout() const override { return 0; }
};

// Decodes on its own thread "ivf_decoder"; reading, timing and uploads run on the owner's.
class IvfPlayerImplementation : public IvfPlayer {
public:
    enum State : u32 { CLOSED, OPENING, HEADER, DATA, DECODING, DECODED };

    // Takes over `source`. The header must be valid. Without a render interface (or with rendering
    // off) the planes are decoded but no texture exists.
    IvfPlayerImplementation(Allocator &a, const IvfHeader &header, IvfSource *source, ThreadManager &threads,
                            RenderInterface *render_interface, u64 name);
    ~IvfPlayerImplementation() override;

    void release_textures(RenderInterface *render_interface) override;
    void update(float dt, RenderInterface *render_interface) override;
    void set_speed(float s) override { speed = s; }
    void set_loop(bool l) override { loop = l; }
    void restart() override;
    u32 frame_count() const override { return frames; }
    u32 frames_played() const override { return played; }
    u32 loop_count() const override { return loops; }
    const TextureDescription *texture_component(u32 index) const override;
    bool has_audio() const override { return false; }
    u32 texture_layout() const override { return 0; }

    Allocator *allocator;
    IvfSource *source;
    u64 name;
    u32 width, height, frames, rate;
    void *decoder; // the VP8 decoder context
    IvfFrameReader reader;
    Array<u8> luma, chroma;
    TextureDescription luma_texture, chroma_texture;
    u32 played, loops;
    u64 timestamp; // of the frame shown
    u8 loop;
    u8 ended; // a frame too large ended the stream
    double accumulator;
    float speed;
    ThreadManager *threads;
    u32 thread;
    os::SemaphoreObject decode_frame, export_frame;
    std::atomic<u8> running;
    const void *image; // the decoded image, or null after a failed decode
    u32 state;

private:
    // False when the step cannot proceed.
    bool step(RenderInterface *render_interface);
    void copy_image();
    void upload(RenderInterface *render_interface);
    void init_decoder();
    void destroy_decoder();
    static void decoder_thread(void *player);
};

// With rendering on, a player of the "ivf" resource; otherwise a NullIvfPlayer. A header of an
// unusable size is fatal, naming the resource.
IvfPlayer *create_ivf_player(Allocator &a, ResourceManager *resource_manager, u64 name,
                             RenderInterface *render_interface, ThreadManager *threads);

} // namespace tarrowen
