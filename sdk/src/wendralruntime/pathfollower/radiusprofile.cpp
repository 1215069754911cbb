/*
 * Holds named radius lists and picks a radius from them. A list holds either the default profile
 * or the custom ones, and m_customProfiles tells Add which it is. Profiles are sorted as they are
 * added, so that comparing two lists value by value does not depend on the order the caller gave.
 */
#include "wendralruntime/pathfollower/radiusprofile.h"

#include "wendralruntime/base/quicksort.h"

#include <cstring>

namespace Ostra {

RadiusProfile &RadiusProfile::operator=(const RadiusProfile &other) {
    if (this == &other) return *this;
    m_name = other.m_name;
    m_values.Resize(other.m_values.GetSize());
    for (uptr i = 0; i < other.m_values.GetSize(); ++i)
        m_values[i] = other.m_values[i];
    return *this;
}

bool RadiusProfile::operator==(const RadiusProfile &other) const {
    if (m_values.GetSize() != other.m_values.GetSize()) return false;
    for (uptr i = 0; i < m_values.GetSize(); ++i)
        if (m_values[i] < other.m_values[i] || m_values[i] > other.m_values[i]) return false;
    return std::strcmp(m_name.CStr(), other.m_name.CStr()) == 0;
}

void RadiusProfile::SortValues() {
    QuickSort(m_values.GetData(), 0, m_values.GetSize(), [](float a, float b) { return !(a >= b); });
}

// With values 0.5 and 3, a width of 2 gives 0.5, a width of 4 gives 3, and a width of 0.3, below
// both, gives 0.3. The values need not be sorted for this.
float RadiusProfile::GetRadius(float freeWidth) const {
    float radius = freeWidth;
    bool found = false;
    for (float value : m_values)
        if (value <= freeWidth && (!found || value > radius)) {
            radius = value;
            found = true;
        }
    return radius;
}

void RadiusProfile::SetDefault() {
    m_name = "defaultRadiusProfile";
    m_values.Clear();
    m_values.PushBack(0.5f);
    m_values.PushBack(3.0f);
}

bool RadiusProfileList::operator==(const RadiusProfileList &other) const {
    if (m_profiles.GetSize() != other.m_profiles.GetSize()) return false;
    for (uptr i = 0; i < m_profiles.GetSize(); ++i)
        if (!(m_profiles[i] == other.m_profiles[i])) return false;
    return true;
}

void RadiusProfileList::Add(const RadiusProfile &profile) {
    if (!m_customProfiles) m_profiles.Clear();
    m_customProfiles = true;
    // If the list cannot grow, the profile is not added.
    if (!m_profiles.Resize(m_profiles.GetSize() + 1)) return;
    RadiusProfile &added = m_profiles.Back();
    added.m_name = profile.m_name;
    added.m_values.Append(profile.m_values.GetData(), profile.m_values.GetSize());
    added.SortValues();
}

// The custom flag is left as it is; SetDefault resets it, so that the next Add drops the default
// profile again.
void RadiusProfileList::Clear() {
    for (RadiusProfile &p : m_profiles)
        p.m_values.Clear();
    m_profiles.Resize(0);
}

void RadiusProfileList::SetDefault() {
    Clear();
    m_customProfiles = false;
    if (m_profiles.Resize(1)) m_profiles[0].SetDefault();
}

} // namespace Ostra
