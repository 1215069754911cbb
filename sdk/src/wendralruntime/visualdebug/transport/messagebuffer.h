#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/files/file.h"

namespace Ostra {

// The memory stream one packet is written into and read from. Its first four bytes always hold
// the packet length (these four included); positions seen through the file interface start
// behind them. Reads stop at the end of the first packet, so a message that believes a count
// inside its packet never reads the next packet or past the bytes held.
class MessageBuffer final : public File {
public:
    // Longest packet accepted in either direction.
    static constexpr u32 MaxPacketLength = 64u << 20;
    static constexpr u32 HeaderLength = 12; // length, type id, version
    // Received bytes held at most: one packet of the longest length and one receive behind it.
    static constexpr u32 MaxHeldBytes = MaxPacketLength + 8192;

    enum PacketState { Packet_Incomplete, Packet_Complete, Packet_BadLength };

    MessageBuffer();
    // Starts with received datagram bytes (none beyond MaxHeldBytes).
    MessageBuffer(const void *bytes, u32 count);

    const char *GetFilePath() override { return ""; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return true; }
    int Tell() override { return int(m_position) - 4; }
    i64 LTell() override { return Tell(); }
    int GetLength() override { return int(m_bytes.GetSize()); }
    i64 LGetLength() override { return GetLength(); }
    // Set when a write would make the packet longer than MaxPacketLength; such a packet must not
    // be sent. Reset clears it.
    int GetErrorCode() override { return m_tooLong ? FileError_DiskFull : 0; }
    // Appends at the end, whatever the position, and stores the new length in front.
    int Write(const void *bytes, int count) override;
    int Read(void *buffer, int count) override;
    int SkipBytes(int count) override;
    // Bytes left before the end of the first packet.
    int BytesAvailable() override;
    bool Flush() override { return true; }
    int Seek(int offset, int origin) override;
    i64 LSeek(i64, int) override { return -1; }
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(File *, int) override { return -1; }
    bool Close() override { return false; }

    // Just the length word, holding 0: ready for a packet to be written.
    void Reset();
    // Nothing held: ready to collect received bytes.
    void Clear();
    // Received bytes go behind those held; the position returns to the first packet. False, and
    // nothing added, past MaxHeldBytes.
    bool Append(const void *bytes, u32 count);
    // The length word of the first packet; 0 while fewer than four bytes are held.
    u32 DeclaredLength() const;
    // Whether the first packet is all here, and whether its length can be a packet at all.
    PacketState GetFirstPacketState() const;
    // Drops the first packet; false while fewer bytes are held than it declares.
    bool RemoveFirstPacket();

    const u8 *GetData() const { return m_bytes.GetData(); }
    u32 GetByteCount() const { return u32(m_bytes.GetSize()); }

private:
    u32 ReadEnd() const;

    Array<u8> m_bytes;
    u32 m_position = 4;
    bool m_tooLong = false;
};

} // namespace Ostra
