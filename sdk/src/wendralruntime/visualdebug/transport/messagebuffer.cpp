/*
 * Holds one byte array that serves either as a packet being written or as a queue of received
 * bytes. For sending, Reset leaves an empty length word and Write appends behind it, updating that
 * word as it goes. For receiving, Clear empties the array, Append collects bytes until
 * GetFirstPacketState finds a complete packet, and RemoveFirstPacket brings the next one to the
 * front after reading. The read position counts from the start of the array, so its lowest value
 * is 4.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/messagebuffer.h"

#include <cstring>

namespace Ostra {

MessageBuffer::MessageBuffer() {
    Reset();
}

MessageBuffer::MessageBuffer(const void *bytes, u32 count) {
    if (count <= MaxHeldBytes) m_bytes.Append(static_cast<const u8 *>(bytes), count);
    m_position = 4;
}

void MessageBuffer::Reset() {
    m_bytes.Resize(4);
    std::memset(m_bytes.GetData(), 0, 4);
    m_position = 4;
    m_tooLong = false;
}

void MessageBuffer::Clear() {
    m_bytes.Resize(0);
    m_position = 4;
    m_tooLong = false;
}

u32 MessageBuffer::DeclaredLength() const {
    if (m_bytes.GetSize() < 4) return 0;
    u32 length;
    std::memcpy(&length, m_bytes.GetData(), 4);
    return length;
}

u32 MessageBuffer::ReadEnd() const {
    const u32 held = u32(m_bytes.GetSize());
    // With 30 bytes held and a declared length of 20, reading ends at 20 and the last 10 bytes
    // wait for their turn.
    const u32 declared = DeclaredLength();
    return declared < held ? declared : held;
}

int MessageBuffer::Write(const void *bytes, int count) {
    if (count <= 0) return count == 0 ? 0 : -1;
    const uptr held = m_bytes.GetSize();
    // After Clear there is no length word to update, so writing needs a Reset first. The flag set
    // here stays up even if a later, shorter write fits.
    if (held < 4 || u64(held) + u64(count) > MaxPacketLength) {
        m_tooLong = true;
        return -1;
    }
    // Grows by at least what it holds, so writing a message word by word stays linear.
    if (held + uptr(count) > m_bytes.GetCapacity()) m_bytes.Reserve(held + uptr(count) + held);
    if (!m_bytes.Append(static_cast<const u8 *>(bytes), uptr(count))) return -1;
    const u32 length = u32(m_bytes.GetSize());
    std::memcpy(m_bytes.GetData(), &length, 4);
    return count;
}

int MessageBuffer::BytesAvailable() {
    const u32 end = ReadEnd();
    return end > m_position ? int(end - m_position) : 0;
}

int MessageBuffer::Read(void *buffer, int count) {
    if (count < 0) return -1;
    const int left = BytesAvailable();
    const int n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, m_bytes.GetData() + m_position, uptr(n));
    m_position += u32(n);
    return n;
}

int MessageBuffer::SkipBytes(int count) {
    // Skipping back stops behind the length word: from position 8, a count of -10 gives 4.
    m_position = u32(i64(m_position) + count < 4 ? 4 : i64(m_position) + count);
    return count;
}

int MessageBuffer::Seek(int offset, int origin) {
    const i64 base = origin == 1 ? i64(m_position) - 4 : origin == 2 ? i64(m_bytes.GetSize()) - 4 : 0;
    const i64 to = base + offset;
    if (to < 0) return -1;
    m_position = u32(to + 4);
    return int(to);
}

bool MessageBuffer::Append(const void *bytes, u32 count) {
    if (u64(m_bytes.GetSize()) + count > MaxHeldBytes) return false;
    if (!m_bytes.Append(static_cast<const u8 *>(bytes), count)) return false;
    m_position = 4;
    return true;
}

MessageBuffer::PacketState MessageBuffer::GetFirstPacketState() const {
    if (m_bytes.GetSize() < 4) return Packet_Incomplete;
    const u32 declared = DeclaredLength();
    // Checked before completeness, so an impossible length is reported as soon as four bytes are
    // in, rather than waiting for bytes that could never all be held.
    if (declared < HeaderLength || declared > MaxPacketLength) return Packet_BadLength;
    return m_bytes.GetSize() < declared ? Packet_Incomplete : Packet_Complete;
}

bool MessageBuffer::RemoveFirstPacket() {
    const u32 declared = DeclaredLength();
    const uptr held = m_bytes.GetSize();
    if (held < 4 || held < declared) return false;
    // A length below the length word itself still drops that word, so the stream moves on.
    const uptr drop = declared < 4 ? 4 : declared;
    const uptr rest = held - drop;
    if (rest) std::memmove(m_bytes.GetData(), m_bytes.GetData() + drop, rest);
    m_bytes.Resize(rest);
    m_position = 4;
    return true;
}

} // namespace Ostra
#endif
