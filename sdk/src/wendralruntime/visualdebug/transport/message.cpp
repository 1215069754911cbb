/*
 * Moves message headers, words, strings and byte blocks between memory and a stream.
 * Variable-length values carry their byte count in front, and the readers compare that count with
 * what the stream has left before they allocate or read. Message::Read and Message::Write handle
 * the two header words in the same order, type id then version, and payloads follow them.
 */
#include "wendralruntime/visualdebug/transport/message.h"

#include "wendralruntime/files/file.h"

#include <cstdio>

namespace Ostra {

namespace {
// Fills a string's new block straight from the stream.
class StreamStringFiller final : public StringFiller {
public:
    explicit StreamStringFiller(File *stream) : m_stream(stream) {}
    void Fill(char *buffer, uptr byteSize) override {
        m_ok = m_stream->Read(buffer, int(byteSize)) == int(byteSize);
    }
    bool Ok() const { return m_ok; }

private:
    File *m_stream;
    bool m_ok = false; // stays false when the block could not be allocated
};

bool HasLeft(File *stream, u32 count) {
    // A negative answer must be caught before the cast, or it would pass as a huge unsigned count.
    const int left = stream->BytesAvailable();
    return left >= 0 && u32(left) >= count;
}
} // namespace

void Message::WriteU32(File *stream, u32 value) {
    stream->Write(&value, 4);
}

void Message::WriteString(File *stream, const String &text) {
    WriteBytes(stream, text.CStr(), u32(text.GetSize()));
}

void Message::WriteBytes(File *stream, const void *bytes, u32 count) {
    // The count goes out even when it is zero, since the reader always expects it. Three bytes
    // take 7 on the stream: 4 for the count, then 3.
    WriteU32(stream, count);
    if (count) stream->Write(bytes, int(count));
}

bool Message::ReadExactly(File *stream, void *buffer, u32 count) {
    // Read takes an int, so larger counts are refused before the cast could turn them negative.
    if (count > 0x7FFFFFFFu || !HasLeft(stream, count)) return false;
    return count == 0 || stream->Read(buffer, int(count)) == int(count);
}

bool Message::ReadU32(File *stream, u32 &value) {
    return ReadExactly(stream, &value, 4);
}

bool Message::ReadString(File *stream, String &text) {
    u32 count = 0;
    // Checked before the string allocates, so a damaged count cannot ask for more memory than the
    // stream has bytes.
    if (!ReadU32(stream, count) || count > 0x7FFFFFFFu || !HasLeft(stream, count)) return false;
    // Settled here so that success does not depend on the filler being called for no bytes.
    if (count == 0) {
        text.Clear();
        return true;
    }
    StreamStringFiller filler(stream);
    text.Assign(filler, count);
    return filler.Ok();
}

bool Message::ReadBytes(File *stream, Array<u8> &bytes) {
    u32 count = 0;
    if (!ReadU32(stream, count) || count > 0x7FFFFFFFu || !HasLeft(stream, count)) return false;
    if (!bytes.Resize(count)) return false;
    // If this fails, the array already has its new size, so its contents count only after true.
    return ReadExactly(stream, bytes.GetData(), count);
}

bool Message::Read(File *stream) {
    return ReadU32(stream, m_typeId) && ReadU32(stream, m_version);
}

void Message::Write(File *stream) {
    WriteU32(stream, m_typeId);
    WriteU32(stream, m_version);
}

String Message::Describe() const {
    char name[32];
    // The text is cut at 31 characters, so a long type name can lose part or all of the id.
    std::snprintf(name, sizeof(name), "%s-%u", GetTypeName(), m_typeId);
    return String(name);
}

} // namespace Ostra
