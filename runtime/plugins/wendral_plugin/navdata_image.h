// The "navdata" resource as the plug-in has the engine load it: the compiled bytes behind a
// 16-byte head holding their count, because the engine's resource table hands out a loaded
// resource's data but not its size. A world reads the bytes through a bounded file and keeps its
// own copy on the kit's heap, so the resource may be unloaded while its nav data lives.
#pragma once

#include "wendralruntime/files/file.h"

#include <cstdint>

namespace wendral_plugin {

struct NavDataImageHead {
    uint64_t size;
    uint64_t reserved;
};
static_assert(sizeof(NavDataImageHead) == 16);

// Registers the "navdata" type with its loader (the resource set-up hook, tables bound).
void register_navdata_resource_type();

// The loader the engine runs on its loader thread: the archive's bytes behind their head, in a
// block of the engine's allocator, which the engine gives back when it unloads the resource.
void *load_navdata_resource(void *user_data, uint64_t name_id, void *archive, void *allocator, void *context);

// A read-only kit file over a loaded resource's bytes; nothing is read past them.
class NavDataImageFile final : public Ostra::File {
public:
    explicit NavDataImageFile(const void *resource);

    const char *GetFilePath() override { return "navdata resource"; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    int Tell() override { return int(m_position); }
    Ostra::i64 LTell() override { return m_position; }
    int GetLength() override { return int(m_size); }
    Ostra::i64 LGetLength() override { return m_size; }
    int GetErrorCode() override { return Ostra::FileError_None; }
    int Write(const void *, int) override { return -1; }
    int Read(void *buffer, int count) override;
    int SkipBytes(int count) override { return int(LSeek(count, 1) < 0 ? 0 : count); }
    int BytesAvailable() override { return int(m_size - m_position); }
    bool Flush() override { return true; }
    int Seek(int offset, int origin) override { return int(LSeek(offset, origin)); }
    Ostra::i64 LSeek(Ostra::i64 offset, int origin) override;
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(Ostra::File *, int) override { return -1; }
    bool Close() override { return true; }

private:
    const uint8_t *m_bytes;
    Ostra::i64 m_size;
    Ostra::i64 m_position = 0;
};

} // namespace wendral_plugin
