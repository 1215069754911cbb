#pragma once

// Encodes "ivf" resources at test time with the VP8 encoder: the compiled header and the frame
// data (each frame a {u32 size, u64 timestamp} header and its VP8 bytes).

#include "application/gui/ivf_stream.h"

#include <cstring>
#include <vector>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace tarrowen::test {

struct IvfVideo {
    IvfHeader header;
    std::vector<u8> frames;
    std::vector<u64> frame_starts; // offsets of the frame headers
};

// `count` frames of a flat picture of luma `grey` (chroma 128), one timestamp unit apart at `rate`
// units per second.
inline IvfVideo write_ivf(u32 width, u32 height, u32 count, u8 grey = 128, u32 rate = 30) {
    IvfVideo out = {{0, width, height, rate, count}, {}, {}};
    vpx_codec_enc_cfg_t cfg;
    vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0);
    cfg.g_w = width;
    cfg.g_h = height;
    cfg.g_timebase = {1, int(rate)};
    cfg.rc_target_bitrate = 200;
    cfg.g_lag_in_frames = 0;
    vpx_codec_ctx_t codec;
    vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, 0);
    vpx_image_t img;
    vpx_img_alloc(&img, VPX_IMG_FMT_I420, width, height, 1);
    const auto take = [&] {
        vpx_codec_iter_t it = nullptr;
        while (const vpx_codec_cx_pkt_t *p = vpx_codec_get_cx_data(&codec, &it)) {
            if (p->kind != VPX_CODEC_CX_FRAME_PKT) continue;
            const u32 size = u32(p->data.frame.sz);
            const u64 ts = u64(p->data.frame.pts);
            out.frame_starts.push_back(out.frames.size());
            const u8 *head_size = reinterpret_cast<const u8 *>(&size),
                     *head_ts = reinterpret_cast<const u8 *>(&ts);
            out.frames.insert(out.frames.end(), head_size, head_size + 4);
            out.frames.insert(out.frames.end(), head_ts, head_ts + 8);
            const u8 *bytes = static_cast<const u8 *>(p->data.frame.buf);
            out.frames.insert(out.frames.end(), bytes, bytes + size);
        }
    };
    for (u32 f = 0; f < count; ++f) {
        for (u32 y = 0; y < height; ++y)
            memset(img.planes[0] + y * img.stride[0], grey, width);
        for (u32 y = 0; y < (height + 1) / 2; ++y) {
            memset(img.planes[1] + y * img.stride[1], 128, (width + 1) / 2);
            memset(img.planes[2] + y * img.stride[2], 128, (width + 1) / 2);
        }
        vpx_codec_encode(&codec, &img, f, 1, f == 0 ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_GOOD_QUALITY);
        take();
    }
    vpx_codec_encode(&codec, nullptr, -1, 1, 0, VPX_DL_GOOD_QUALITY);
    take();
    vpx_img_free(&img);
    vpx_codec_destroy(&codec);
    return out;
}

// The video as an IVF file: the 32-byte "DKIF" header of a VP8 stream, then the frames.
inline std::vector<u8> ivf_file(const IvfVideo &video) {
    std::vector<u8> out(32, 0);
    memcpy(out.data(), "DKIF", 4);
    const u16 header_size = 32, width = u16(video.header.width), height = u16(video.header.height);
    const u32 scale = 1;
    memcpy(out.data() + 6, &header_size, 2);
    memcpy(out.data() + 8, "VP80", 4);
    memcpy(out.data() + 12, &width, 2);
    memcpy(out.data() + 14, &height, 2);
    memcpy(out.data() + 16, &video.header.rate, 4);
    memcpy(out.data() + 20, &scale, 4);
    memcpy(out.data() + 24, &video.header.frame_count, 4);
    out.insert(out.end(), video.frames.begin(), video.frames.end());
    return out;
}

} // namespace tarrowen::test
