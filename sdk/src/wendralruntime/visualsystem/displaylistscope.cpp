/*
 * Fills one pooled display list on behalf of a caller and hands it to the manager. The constructor
 * claims a list, the setters write its name, ids and flags straight into it, and the push methods
 * pack their arguments into flat float records or texts. A commit takes the content away, and the
 * destructor makes the last one. A null list pointer marks a scope that does nothing, so each path
 * tests it before touching the list. The manager is called again at destruction and must outlive
 * the scope.
 */
#include "wendralruntime/visualsystem/displaylistscope.h"

#include "wendralruntime/visualsystem/displaylistmanager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Ostra {

DisplayListScope::DisplayListScope(DisplayListManager *manager, bool enabled) : m_manager(manager) {
    if (!enabled || !manager) return;
    m_list = manager->GetFreeDisplayList();
    // The manager hands out the first list without a scope, so this assignment is what claims the
    // list; without it a second scope could get the same one.
    if (m_list) m_list->m_scope = this;
}

DisplayListScope::~DisplayListScope() {
    if (m_manager && m_list) {
        // Commit reads the content and empties only shapes and texts, so it must come before
        // Reset, which restores the remaining fields for the next user.
        m_manager->CommitDisplayList(*m_list);
        m_list->Reset();
    }
    m_formatBuffer.ClearAndRelease();
}

void DisplayListScope::Commit() {
    if (m_manager && m_list) m_manager->CommitDisplayList(*m_list);
}

// Writes all four fields at once, so a plain setter called after a persistent one makes the list
// single-frame again. A null name or group becomes an empty string, and the "%s" format keeps
// percent signs in names literal.
void DisplayListScope::SetNames(const char *name, const char *group, u32 elementId, u32 persistent) {
    if (!m_list) return;
    snprintf(m_list->m_name, DisplayList::NameCapacity, "%s", name ? name : "");
    snprintf(m_list->m_group, DisplayList::NameCapacity, "%s", group ? group : "");
    m_list->m_worldElementId = elementId;
    m_list->m_persistent = persistent;
}

void DisplayListScope::SetNameAndGroup(const char *name, const char *group) {
    // Keeps the element id set earlier. The constant only fills the argument when there is no
    // list, and SetNames then returns at once.
    SetNames(name, group, m_list ? m_list->m_worldElementId : 0xFFFFFFFFu, 0);
}

void DisplayListScope::SetNameGroupAndElement(const char *name, const char *group, u32 elementId) {
    SetNames(name, group, elementId, 0);
}

void DisplayListScope::SetNameAndElement(const char *name, u32 elementId) {
    SetNames(name, "", elementId, 0);
}

void DisplayListScope::SetPersistentNameAndGroup(const char *name, const char *group) {
    SetNames(name, group, m_list ? m_list->m_worldElementId : 0xFFFFFFFFu, 1);
}

void DisplayListScope::SetNameGroupAndElementPersistent(const char *name, const char *group, u32 elementId) {
    SetNames(name, group, elementId, 1);
}

i32 DisplayListScope::SetPersistentNameGroupAndId(const char *name, const char *group, i32 listId) {
    if (!m_list) return -1;
    SetPersistentNameAndGroup(name, group);
    return SetDisplayListId(listId);
}

i32 DisplayListScope::SetPersistentNameGroupElementAndId(const char *name, const char *group, u32 elementId,
                                                         i32 listId) {
    if (!m_list) return -1;
    SetNames(name, group, elementId, 1);
    return SetDisplayListId(listId);
}

i32 DisplayListScope::SetPersistentNameElementAndId(const char *name, u32 elementId, i32 listId) {
    return SetPersistentNameGroupElementAndId(name, "", elementId, listId);
}

i32 DisplayListScope::SetDisplayListId(i32 listId) {
    if (!m_list) return -1;
    // A list is only obtained through a manager, so the list test above also covers this call. An
    // id of 7 is stored and returned as 7, while -1 is replaced by the manager's next id.
    m_list->m_listId = listId == -1 ? m_manager->GenerateDisplayListId() : listId;
    return m_list->m_listId;
}

void DisplayListScope::SetVisibilityFlags(u8 value) {
    SetFirstVisibilityFlag(value);
    SetSecondVisibilityFlag(value);
}

void DisplayListScope::SetFirstVisibilityFlag(u8 value) {
    if (m_list) m_list->m_firstVisibilityFlag = value;
}

void DisplayListScope::SetSecondVisibilityFlag(u8 value) {
    if (m_list) m_list->m_secondVisibilityFlag = value;
}

// The kind alone decides how many floats are read, so params must hold at least that many, in the
// order of that kind. A kind with no parameters is dropped. The record is built locally and added
// only once its parameters are copied, so a failed append leaves no partial shape.
void DisplayListScope::PushShape(u32 kind, const float *params, const VisualShapeColor &color) {
    const u32 count = GetDisplayShapeParameterCount(kind);
    if (!m_list || count == 0) return;
    DisplayListShape shape;
    shape.m_type = kind;
    shape.m_color = color;
    if (shape.m_params.Append(params, count)) m_list->m_shapes.PushBack(shape);
}

void DisplayListScope::PushLine(const Vec3f &a, const Vec3f &b, const VisualColor &color, float width) {
    const float p[] = {a.x, a.y, a.z, b.x, b.y, b.z, width};
    // A line has no fill: its colour goes in the second member and the first keeps its default.
    PushShape(DisplayShape_Line, p, VisualShapeColor{VisualColor(), color});
}

void DisplayListScope::PushTriangle(const Vec3f &a, const Vec3f &b, const Vec3f &c,
                                    const VisualShapeColor &color) {
    const float p[] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    PushShape(DisplayShape_Triangle, p, color);
}

void DisplayListScope::PushQuad(const Vec3f &a, const Vec3f &b, const Vec3f &c, const Vec3f &d,
                                const VisualShapeColor &color) {
    const float p[] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z};
    PushShape(DisplayShape_Quad, p, color);
}

void DisplayListScope::PushPoint(const Vec3f &centre, float halfSize, const VisualShapeColor &color) {
    const float p[] = {centre.x, centre.y, centre.z, halfSize};
    PushShape(DisplayShape_Point, p, color);
}

void DisplayListScope::PushBox(const Vec3f &min, const Vec3f &max, const VisualShapeColor &color) {
    const float p[] = {min.x, min.y, min.z, max.x, max.y, max.z};
    PushShape(DisplayShape_Box, p, color);
}

void DisplayListScope::PushCircle(const Vec3f &centre, float radius, u32 segmentCount,
                                  const VisualShapeColor &color) {
    // Parameters are all floats, so the count is converted; values up to 16777216 convert exactly.
    const float p[] = {centre.x, centre.y, centre.z, radius, float(segmentCount)};
    PushShape(DisplayShape_Circle, p, color);
}

void DisplayListScope::PushArrow(const Vec3f &a, const Vec3f &b, float halfWidth,
                                 const VisualShapeColor &color, float headWidthRatio, float headLengthRatio) {
    const float p[] = {a.x, a.y, a.z, b.x, b.y, b.z, halfWidth, headWidthRatio, headLengthRatio};
    PushShape(DisplayShape_Arrow, p, color);
}

void DisplayListScope::PushText(const Vec3f &position, const VisualColor &color, const char *text,
                                u32 length) {
    if (!m_list || !text) return;
    // Zero means "measure the text". Any other length is copied as given, without looking for a
    // NUL, so text must have that many readable characters.
    if (length == 0) length = u32(strlen(text));
    DisplayListText record;
    record.m_pos = position;
    record.m_color = color;
    // The stored text includes its terminator: "abc" takes four characters. If either append
    // fails, the record is dropped.
    if (record.m_text.Append(text, length) && record.m_text.PushBack('\0')) m_list->m_texts.PushBack(record);
}

void DisplayListScope::PushTextFormat(const Vec3f &position, const VisualColor &color, const char *format,
                                      ...) {
    if (!m_list || !format) return;
    // First guess at the size, kept between calls and never shrunk. The format "%s" asks for 5
    // characters, room for 4 and the NUL.
    if (m_formatBuffer.GetSize() < 2 * strlen(format) + 1 && !m_formatBuffer.Resize(2 * strlen(format) + 1))
        return;
    va_list args;
    va_start(args, format);
    const int needed = vsnprintf(m_formatBuffer.GetData(), m_formatBuffer.GetSize(), format, args);
    va_end(args);
    if (needed < 0) return;
    // vsnprintf returns the full length without the NUL, so equality already means truncation.
    // With 5 characters of room, "hello" returns 5, the buffer grows to 6 and the text is
    // formatted again.
    if (uptr(needed) >= m_formatBuffer.GetSize()) {
        if (!m_formatBuffer.Resize(uptr(needed) + 1)) return;
        // The first pass consumed the argument list, so it has to be restarted before the second.
        va_start(args, format);
        vsnprintf(m_formatBuffer.GetData(), m_formatBuffer.GetSize(), format, args);
        va_end(args);
    }
    PushText(position, color, m_formatBuffer.GetData());
}

} // namespace Ostra
