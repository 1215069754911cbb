/*
 * Plays a VP8 stream from a resource into a luma and a chroma texture. The owner's thread keeps
 * the clock, reads frames and uploads pictures, while a second thread only decodes. They take
 * turns through two semaphores: decode_frame says that the reader holds a whole frame,
 * export_frame that the decoder is done with it. Between the two signals the reader's data, the
 * decoder and the image belong to the decoder thread. update() decides how many steps are due, and
 * step() moves the state from reading through decoding to showing.
 */
#include "application/gui/ivf_player.h"

#include "application/rendering/render_commands.h"
#include "application/rendering/render_interface.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/io/file_queue.h"
#include "foundation/io/input_archive.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <new>
#include <string.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

namespace tarrowen {

namespace {

enum : u32 { MAX_SEMAPHORE = 0x7FFFFFFF };

bool rendering(const RenderInterface *ri) {
    return ri && ri->rendering();
}

void describe(TextureDescription &t, u32 format, u32 width, u32 height) {
    t.format = format;
    t.image_kind = 0;
    t.width = width;
    t.height = height;
    t.layers = 1;
    t.mip_levels = 1;
}

const IdString64 IVF_TYPE("ivf");

// The resource's stream data through the file queue; rewinding opens it again.
class ResourceIvfSource : public IvfSource {
public:
    // Only starts the request; ready() must have returned true before read() is called, which uses
    // the archive unchecked.
    ResourceIvfSource(ResourceManager &resources, u64 name)
        : resources(&resources), name(name), archive(nullptr) {
        open();
    }
    ~ResourceIvfSource() override { close(); }
    bool ready() override {
        if (archive) return true;
        // Polls without blocking. Once the request is done, the archive is built inside this
        // object's own memory, so nothing is allocated.
        if (!FileQueue::is_done(descriptor.request_id)) return false;
        archive = reinterpret_cast<InputArchive *>(memory);
        FileQueue::make_input_archive(descriptor, archive);
        return true;
    }
    u64 available() override { return archive ? archive->remaining() : 0; }
    void read(void *destination, u32 n) override { archive->read(destination, n); }
    void rewind() override {
        close();
        open();
        // Blocks until the reopened stream can be read, which lets restart() go straight on to
        // reading.
        while (!ready())
            FileQueue::wait(descriptor.request_id);
    }

private:
    void open() { descriptor = resources->open_stream(IVF_TYPE, IdString64(name)); }
    // Once the archive exists it is destroyed by hand, as it lives in a member buffer; before that
    // the bare request is released instead. One of the two applies at any time.
    void close() {
        if (archive)
            archive->~InputArchive();
        else
            FileQueue::release(descriptor.request_id);
        archive = nullptr;
    }

    ResourceManager *resources;
    u64 name;
    StreamDescriptor descriptor;
    InputArchive *archive;
    alignas(InputArchive) u8 memory[sizeof(InputArchive)];
};

} // namespace

IvfPlayer *create_ivf_player(Allocator &a, ResourceManager *resource_manager, u64 name, RenderInterface *ri,
                             ThreadManager *threads) {
    // Callers get a player that does nothing rather than null, so they need no case for running
    // without rendering.
    if (!rendering(ri) || !resource_manager || !threads) return make_new<NullIvfPlayer>(a);
    IvfHeader header;
    // The header is copied out of the resource, so the player does not depend on its alignment or
    // lifetime.
    memcpy(&header, resource_manager->get_void_ptr(IVF_TYPE, IdString64(name)), sizeof header);
    if (!header.valid())
        fatal_error("Video %s is %u x %u pixels: each side must be 1 to %u", IdString64(name).to_string(),
                    header.width, header.height, u32(IvfHeader::MAX_SIDE));
    IvfSource *source = make_new<ResourceIvfSource>(a, *resource_manager, name);
    return make_new<IvfPlayerImplementation>(a, a, header, source, *threads, ri, name);
}

// The state stays CLOSED until the last line. A rate of 0 becomes 1 because update() divides by
// it.
IvfPlayerImplementation::IvfPlayerImplementation(Allocator &a, const IvfHeader &header, IvfSource *source_,
                                                 ThreadManager &thread_manager, RenderInterface *ri,
                                                 u64 name_)
    : allocator(&a), source(source_), name(name_), width(header.width), height(header.height),
      frames(header.frame_count), rate(header.rate ? header.rate : 1), decoder(nullptr), reader(a), luma(a),
      chroma(a), luma_texture(a), chroma_texture(a), played(0), loops(0), timestamp(0), loop(1), ended(0),
      accumulator(0), speed(1.0f), threads(&thread_manager), thread(0), running(1), image(nullptr),
      state(CLOSED) {
    os::create_semaphore(decode_frame, 0, MAX_SEMAPHORE);
    os::create_semaphore(export_frame, 0, MAX_SEMAPHORE);
    // Starting the thread before the decoder exists works because decode_frame begins at 0 and is
    // first released by step(). The semaphores themselves have to exist by now.
    thread = threads->start_thread("ivf_decoder", decoder_thread, this, 0, NO_AFFINITY);
    init_decoder();

    // A black picture until the first frame.
    luma.resize(width * height);
    memset(luma.data(), 0, luma.size());
    // One U and V pair per 2 x 2 pixels: 640 x 360 has 230400 luma bytes and 320 * 180 * 2 =
    // 115200 chroma bytes.
    chroma.resize((width / 2) * (height / 2) * 2);
    // 128 is the neutral chroma value; zeros here would tint the picture green.
    memset(chroma.data(), 128, chroma.size());
    describe(luma_texture, PIXEL_FORMAT_R8, width, height);
    describe(chroma_texture, PIXEL_FORMAT_R8G8, width / 2, height / 2);
    luma_texture.surfaces.push_back(luma.data());
    chroma_texture.surfaces.push_back(chroma.data());
    if (rendering(ri)) {
        RenderResourceContext *c = RenderInterface::allocate_resource_context(ri);
        c->alloc(&luma_texture.resource);
        c->alloc(&chroma_texture.resource);
        RenderInterface::submit_resource_context(ri, c);
        RenderInterface::release_resource_context(ri, c);
        // Holds the constructor back until the fence sent after the allocations is reached.
        ri->wait_for_fence(ri->create_fence(), true, true);
    }
    state = OPENING;
}

// The textures are not freed here, since that takes a render interface; release_textures() does it
// and has to be called first.
IvfPlayerImplementation::~IvfPlayerImplementation() {
    // Cleared before the release, so that the woken thread sees it and leaves. Only after the join
    // may the decoder, the source and the semaphores go, as the thread may still be finishing a
    // frame.
    running = 0;
    os::release_semaphore(decode_frame, 1, nullptr);
    if (thread) threads->join(thread);
    destroy_decoder();
    make_delete(*allocator, source);
    os::close_semaphore(decode_frame);
    os::close_semaphore(export_frame);
}

// A failure leaves decoder null. Playback then goes on without pictures: each frame is counted,
// but none is shown.
void IvfPlayerImplementation::init_decoder() {
    vpx_codec_ctx_t *d = make_new<vpx_codec_ctx_t>(*allocator);
    memset(d, 0, sizeof *d);
    if (vpx_codec_dec_init(d, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK) {
        make_delete(*allocator, d);
        d = nullptr;
    }
    decoder = d;
}

void IvfPlayerImplementation::destroy_decoder() {
    if (!decoder) return;
    vpx_codec_ctx_t *d = static_cast<vpx_codec_ctx_t *>(decoder);
    vpx_codec_destroy(d);
    make_delete(*allocator, d);
    decoder = nullptr;
}

void IvfPlayerImplementation::decoder_thread(void *user) {
    IvfPlayerImplementation &p = *static_cast<IvfPlayerImplementation *>(user);
    while (p.running) {
        os::wait_for_semaphore(p.decode_frame, 0xFFFFFFFF);
        // Tested again after the wait because the destructor's release carries no frame.
        if (!p.running) break;
        // Reset first, so a failed decode leaves null and not the picture before it.
        p.image = nullptr;
        vpx_codec_ctx_t *d = static_cast<vpx_codec_ctx_t *>(p.decoder);
        if (d &&
            vpx_codec_decode(d, p.reader.data.data(), p.reader.data.size(), nullptr, 0) == VPX_CODEC_OK) {
            vpx_codec_iter_t it = nullptr;
            // The image lies in memory the decoder owns and lasts until the next decode or the
            // decoder's end; step() copies it before it hands over another frame.
            p.image = vpx_codec_get_frame(d, &it);
        }
        // Signalled after a failed decode too, otherwise restart() would wait forever.
        os::release_semaphore(p.export_frame, 1, nullptr);
    }
}

const TextureDescription *IvfPlayerImplementation::texture_component(u32 index) const {
    // A wrong index is logged and then answered with the luma texture, never null.
    if (index > 1)
        logging::log(LOG_ERROR, "RenderInterface", temp_printf("Invalid texture component: %u", index));
    return index == 1 ? &chroma_texture : &luma_texture;
}

void IvfPlayerImplementation::release_textures(RenderInterface *ri) {
    if (!rendering(ri)) return;
    // Lets commands sent earlier, uploads among them, pass before the textures go.
    ri->wait_for_fence(ri->create_fence(), true, true);
    RenderResourceContext *c = RenderInterface::allocate_resource_context(ri);
    c->dealloc(&luma_texture.resource);
    c->dealloc(&chroma_texture.resource);
    RenderInterface::submit_resource_context(ri, c);
    RenderInterface::release_resource_context(ri, c);
}

void IvfPlayerImplementation::restart() {
    // The thread may still be using the reader and the decoder, so its signal is awaited before
    // either is reset. Taking the signal also keeps it from being mistaken for the next frame's.
    // The picture is dropped.
    if (state == DECODING) {
        os::wait_for_semaphore(export_frame, 0xFFFFFFFF);
        image = nullptr;
    }
    source->rewind();
    reader.reset();
    // A fresh decoder holds no reference frames from the old position.
    destroy_decoder();
    init_decoder();
    played = 0;
    timestamp = 0;
    accumulator = 0;
    ended = 0;
    // A player still OPENING stays so; the rewind has waited for the stream, so the next update
    // finds it ready. The loop count is kept.
    if (state != OPENING) state = HEADER;
}

void IvfPlayerImplementation::update(float dt, RenderInterface *ri) {
    if (state == CLOSED) return;
    if (state == OPENING) {
        if (!source->ready()) return;
        state = HEADER;
    }
    // The time of the frame last shown, in seconds: timestamp 45 at rate 30 is 1.5. It is 0 at the
    // start, so the first frame is fetched without delay.
    const double frame_time = double(timestamp) / double(rate);
    const double advance = double(dt) * double(speed);
    accumulator += advance;
    if (accumulator < frame_time) return;
    const double behind = accumulator - frame_time;
    // Catches up by at most four steps, measured in this update's advance. With 0.02 s per update,
    // being 0.05 s behind gives 2 steps, 0.1 s gives 3 and 0.2 s gives 4.
    const u32 steps = behind > 9 * advance ? 4 : behind > 4 * advance ? 3 : behind > 2 * advance ? 2 : 1;
    for (u32 i = 0; i < steps; ++i)
        if (!step(ri)) break;
}

// One call can finish a decoded frame and send the next one to the decoder. False ends the
// catching up in update(), as repeating the step at once would not help.
bool IvfPlayerImplementation::step(RenderInterface *ri) {
    if (state == DECODING) {
        // A timeout of 0 only polls, so a slow decode never blocks the owner's thread.
        if (os::wait_for_semaphore(export_frame, 0) != os::WAIT_SIGNALED) return false;
        state = DECODED;
    }
    if (state == DECODED) {
        if (image) {
            copy_image();
            upload(ri);
        }
        // Counted with or without an image, so broken frames cannot hold up the clock or the end
        // of the video.
        ++played;
        // Still the shown frame's timestamp, because the reader is not stepped again until further
        // down.
        timestamp = reader.timestamp;
        state = HEADER;
    }
    if (state == HEADER && played >= frames) {
        // Without looping the last picture stays up. With it the stream restarts, and the same
        // call goes on to read the first frame.
        if (!loop) return false;
        ++loops;
        restart();
    }
    if (state == HEADER || state == DATA) {
        if (ended) return false;
        const IvfFrameReader::Result r = reader.step(*source);
        if (r == IvfFrameReader::TOO_LARGE) {
            // Stays set until restart(), so the error is logged once and nothing more is read.
            ended = 1;
            logging::log(LOG_ERROR, "RenderInterface",
                         temp_printf("Video %s: a frame of %u bytes ends the stream",
                                     IdString64(name).to_string(), reader.expected));
            return false;
        }
        if (r == IvfFrameReader::NEED_DATA) {
            // Keeps a partly read frame in the reader; the next step continues from there.
            state = reader.in_frame ? DATA : HEADER;
            return false;
        }
        state = DECODING;
        // From here until export_frame is signalled, this thread must not touch the reader's data.
        os::release_semaphore(decode_frame, 1, nullptr);
        if (os::wait_for_semaphore(export_frame, 0) == os::WAIT_SIGNALED) state = DECODED;
    }
    return true;
}

void IvfPlayerImplementation::copy_image() {
    // Rows are copied singly because a plane's stride may exceed its width. The 64-bit signed
    // offset also holds for negative strides. A picture smaller than the header leaves the
    // remaining pixels as they were.
    const vpx_image_t &img = *static_cast<const vpx_image_t *>(image);
    // A picture larger than the header would overflow the buffers: only the header's part is kept.
    const u32 w = img.d_w < width ? img.d_w : width, h = img.d_h < height ? img.d_h : height;
    for (u32 y = 0; y < h; ++y)
        memcpy(luma.data() + y * width, img.planes[VPX_PLANE_Y] + i64(y) * img.stride[VPX_PLANE_Y], w);
    const u32 cw = width / 2;
    for (u32 y = 0; y < h / 2; ++y) {
        const u8 *u = img.planes[VPX_PLANE_U] + i64(y) * img.stride[VPX_PLANE_U];
        const u8 *v = img.planes[VPX_PLANE_V] + i64(y) * img.stride[VPX_PLANE_V];
        u8 *out = chroma.data() + u64(y) * cw * 2;
        for (u32 x = 0; x < w / 2; ++x) {
            // U goes into the red channel and V into the green one of the R8G8 texture.
            out[2 * x] = u[x];
            out[2 * x + 1] = v[x];
        }
    }
}

// Without rendering or a device the planes are still filled, just not sent.
void IvfPlayerImplementation::upload(RenderInterface *ri) {
    if (!rendering(ri) || !ri->device) return;
    RenderContext *c = ri->device->allocate_render_context();
    luma_texture.surfaces[0] = luma.data();
    c->update(&luma_texture);
    chroma_texture.surfaces[0] = chroma.data();
    c->update(&chroma_texture);
    RenderContextsPayload p = {};
    p.contexts[0] = c;
    p.count = 1;
    // Dispatch has to precede release: both name the same context, which is given back once its
    // updates are queued.
    ri->send(RENDER_COMMAND_DISPATCH_CONTEXTS, p);
    ri->send(RENDER_COMMAND_RELEASE_CONTEXTS, p);
}

} // namespace tarrowen
