#include "nav_tag_data.h"

namespace wendral_plugin {

namespace {
constexpr Ostra::u32 NO_ID = 0xFFFFFFFFu;

Ostra::u32 word_or_none(const Ostra::DynamicNavTag &tag, Ostra::uptr word) {
    return word < tag.m_words.GetSize() ? tag.m_words[word] : NO_ID;
}
} // namespace

void to_kit_navtag(const NavTagData *record, Ostra::DynamicNavTag &tag) {
    if (!record || record->m_exclusive) {
        tag.m_flags |= 1;
        tag.m_words.ClearAndRelease();
        tag.SetColor(0xFF, 0x00, 0x00); // the kit's exclusive red
        return;
    }
    tag.m_flags &= ~Ostra::u8(1);
    tag.SetColor(colour_channel(record->m_red), colour_channel(record->m_green),
                 colour_channel(record->m_blue));
    while (tag.m_words.GetSize() < 4)
        tag.m_words.PushBack(NO_ID);
    tag.m_words[0] = record->m_words[0];
    tag.m_words[1] = record->m_words[1];
    tag.m_words[3] = record->m_words[2];
}

NavTagData from_kit_navtag(const Ostra::DynamicNavTag &tag) {
    NavTagData record;
    record.m_exclusive = tag.IsExclusive() ? 1 : 0;
    record.m_alpha = 255.0f;
    record.m_red = float(tag.m_colorR);
    record.m_green = float(tag.m_colorG);
    record.m_blue = float(tag.m_colorB);
    record.m_words[0] = word_or_none(tag, 0);
    record.m_words[1] = word_or_none(tag, 1);
    record.m_words[2] = word_or_none(tag, 3);
    return record;
}

} // namespace wendral_plugin
