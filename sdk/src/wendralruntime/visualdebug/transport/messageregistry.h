#pragma once

#include "wendralruntime/visualdebug/transport/message.h"

namespace Ostra {

// The list of message types one end knows, in its numbering: entry i is type id i.
class MessageRegistry final : public Message {
public:
    static constexpr const char *TypeName = "MessageRegistry";

    struct Entry {
        String name;
        u32 version = 0;
    };

    bool Read(File *stream) override;
    void Write(File *stream) override;
    const char *GetTypeName() const override { return TypeName; }

    bool AddEntry(const String &name, u32 version) { return m_entries.PushBack(Entry{name, version}); }
    const Array<Entry> &GetEntries() const { return m_entries; }

private:
    Array<Entry> m_entries;
};

} // namespace Ostra
