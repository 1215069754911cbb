/*
 * Keeps file contents in memory so that code written against Ostra::File can run without a disk.
 * Reads, writes and seeks share one position, and a write beyond the end grows the vector. The
 * bytes, the position and the write limit are public, so a test can set or inspect them between
 * calls. The opener copies its bytes into each file, so writes to an opened file do not reach the
 * opener or its other files.
 */
#pragma once

#include "wendralruntime/files/file.h"
#include "wendralruntime/files/fileopener.h"

#include <cstring>
#include <vector>

namespace navtest {

// A file over a byte vector; it can be told to stop writing after a number of bytes.
class MemoryFile final : public Ostra::File {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<Ostra::u8> content) : bytes(std::move(content)) {}

    std::vector<Ostra::u8> bytes;
    Ostra::i64 position = 0;
    Ostra::i64 writeLimit = -1; // bytes left to write; -1: no limit

    const char *GetFilePath() override { return "memory"; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return true; }
    int Tell() override { return int(position); }
    Ostra::i64 LTell() override { return position; }
    int GetLength() override { return int(bytes.size()); }
    Ostra::i64 LGetLength() override { return Ostra::i64(bytes.size()); }
    int GetErrorCode() override { return 0; }
    int Write(const void *data, int count) override {
        if (count < 0) return -1;
        // With writeLimit 5, two writes of 4 return 4 and then 1, and later ones 0: callers meet a
        // short count, not -1.
        if (writeLimit >= 0 && count > writeLimit) count = int(writeLimit);
        if (writeLimit >= 0) writeLimit -= count;
        // A gap left by seeking past the end becomes zeros: 2 bytes written at position 6 of a
        // 4-byte file make it 8 long.
        if (bytes.size() < size_t(position) + size_t(count)) bytes.resize(size_t(position) + size_t(count));
        if (count) std::memcpy(bytes.data() + position, data, size_t(count));
        position += count;
        return count;
    }
    int Read(void *out, int count) override {
        if (count < 0) return -1;
        const Ostra::i64 left = Ostra::i64(bytes.size()) - position;
        // After a seek past the end, left is negative and the read returns 0.
        const int n = left < count ? int(left < 0 ? 0 : left) : count;
        if (n) std::memcpy(out, bytes.data() + position, size_t(n));
        position += n;
        return n;
    }
    int SkipBytes(int count) override { return int(LSeek(count, 1)); }
    int BytesAvailable() override { return int(Ostra::i64(bytes.size()) - position); }
    bool Flush() override { return true; }
    int Seek(int offset, int origin) override { return int(LSeek(offset, origin)); }
    Ostra::i64 LSeek(Ostra::i64 offset, int origin) override {
        const Ostra::i64 base = origin == 1 ? position : origin == 2 ? Ostra::i64(bytes.size()) : 0;
        // A target before the start fails and leaves the position unchanged.
        if (base + offset < 0) return -1;
        position = base + offset; // like stdio, past the end is allowed
        return position;
    }
    bool ChangeSize(int newSize) override {
        bytes.resize(size_t(newSize));
        return true;
    }
    int CopyFromStream(File *, int) override { return -1; }
    bool Close() override { return true; }
};

// Hands every opening a fresh file over the same bytes.
struct BytesOpener final : Ostra::FileOpener {
    std::vector<Ostra::u8> bytes;
    void OpenFile(Ostra::Ptr<Ostra::File> &out, const char *, Ostra::u32) override {
        Ostra::Ptr<Ostra::File> file;
        file.Adopt(new MemoryFile(bytes));
        out = file;
    }
};

} // namespace navtest
