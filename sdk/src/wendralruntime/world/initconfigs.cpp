/*
 * Sets the defaults of the init records: each constructor calls Clear, so new and cleared records
 * agree on every field that Clear touches. Bot and obstacle records run ResetNavTag and then
 * MakeExclusiveRed, ending with no words, flags 1 and red, while the tag volume record stops at
 * the orange reset.
 */
#include "wendralruntime/world/initconfigs.h"

namespace Ostra {

namespace {
// Tag volumes are dark orange; bots and obstacles carve exclusive red tags.
void ResetNavTag(DynamicNavTag &tag) {
    tag.m_words.Clear();
    tag.m_flags = 0;
    tag.SetColor(0xFF, 0x8C, 0x00);
}

void MakeExclusiveRed(DynamicNavTag &tag) {
    // Adds the bit and leaves other flags alone; after ResetNavTag the result is exactly 1.
    tag.m_flags |= 1;
    tag.m_words.Clear();
    tag.SetColor(0xFF, 0x00, 0x00);
}
} // namespace

TagVolumeInitConfig::TagVolumeInitConfig() {
    Clear();
}

void TagVolumeInitConfig::Clear() {
    ResetNavTag(m_navTag);
    m_points.Clear();
    m_world = nullptr;
    m_databaseBinding.Reset();
    m_altitudeMin = m_altitudeMax = 0.0f;
    m_altitudeExtension = 2;
}

BotInitConfig::BotInitConfig() {
    Clear();
}

// Position and velocity keep their values: only construction zeroes them.
void BotInitConfig::Clear() {
    ResetNavTag(m_navTag);
    m_userData = nullptr;
    m_database = nullptr;
    m_databaseBinding.Reset();
    m_word = 0;
    m_frontDirection = Vec2f{1.0f, 0.0f};
    // Has to follow ResetNavTag, which would zero the flag and bring back orange.
    MakeExclusiveRed(m_navTag);
}

BoxObstacleInitConfig::BoxObstacleInitConfig() {
    Clear();
}

void BoxObstacleInitConfig::Clear() {
    ResetNavTag(m_navTag);
    m_world = nullptr;
    m_databaseBinding.Reset();
    m_localCenter = m_localHalfExtents = m_position = Vec3f();
    m_userData = nullptr;
    m_rotationMode = 1;
    m_bottomFace = 4;
    MakeExclusiveRed(m_navTag);
}

CylinderObstacleInitConfig::CylinderObstacleInitConfig() {
    Clear();
}

void CylinderObstacleInitConfig::Clear() {
    ResetNavTag(m_navTag);
    m_world = nullptr;
    m_databaseBinding.Reset();
    m_position = Vec3f();
    m_userData = nullptr;
    m_radius = 0.3f;
    m_height = 1.8f;
    MakeExclusiveRed(m_navTag);
}

} // namespace Ostra
