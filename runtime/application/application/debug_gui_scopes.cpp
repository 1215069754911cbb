/*
 * Keeps a fixed stack of the debug GUI scopes that are open, so that begin and end calls can be
 * checked against each other. Opening and closing here change only this record; the library calls
 * are made separately by the caller. The exception is the end-of-frame clean-up, which also ends
 * each remaining scope in the library. The stack is plain shared state without a lock.
 */
#include "application/application/debug_gui_scopes.h"

#include "foundation/utility/log.h"

#include <cstdio>
#include <imgui.h>

namespace tarrowen::debug_gui_scopes {

namespace {

Scope open_scopes[MAX_OPEN];
u32 open_count = 0;

const char *const OPENERS[] = {"Begin",     "BeginChild", "BeginMainMenuBar", "BeginMenuBar",
                               "BeginMenu", "BeginPopup", "BeginToolTip",     "TreeNode or TreePush"};
const char *const CLOSERS[] = {"End",     "EndChild", "EndMainMenuBar", "EndMenuBar",
                               "EndMenu", "EndPopup", "EndToolTip",     "TreePop"};
// NONE comes last in the enum, so its value is the number of real scopes; a scope added without
// both names fails to compile.
static_assert(sizeof(OPENERS) / sizeof(OPENERS[0]) == NONE && sizeof(CLOSERS) / sizeof(CLOSERS[0]) == NONE);

void end_in_library(Scope scope) {
    switch (scope) {
    case WINDOW:
        ImGui::End();
        break;
    case CHILD:
        ImGui::EndChild();
        break;
    case MAIN_MENU_BAR:
        ImGui::EndMainMenuBar();
        break;
    case MENU_BAR:
        ImGui::EndMenuBar();
        break;
    case MENU:
        ImGui::EndMenu();
        break;
    case POPUP:
        ImGui::EndPopup();
        break;
    case TOOLTIP:
        ImGui::EndTooltip();
        break;
    case TREE:
        ImGui::TreePop();
        break;
    case NONE:
        break;
    }
}

} // namespace

const char *opener(Scope scope) {
    return scope < NONE ? OPENERS[scope] : "";
}

const char *closer(Scope scope) {
    return scope < NONE ? CLOSERS[scope] : "";
}

bool full() {
    return open_count == MAX_OPEN;
}

void open(Scope scope) {
    // A push onto a full stack is dropped silently, so callers need to ask full() before they
    // begin a scope in the library.
    if (open_count < MAX_OPEN) open_scopes[open_count++] = scope;
}

Scope innermost() {
    return open_count ? open_scopes[open_count - 1] : NONE;
}

bool is_open(Scope scope) {
    for (u32 i = 0; i < open_count; ++i)
        if (open_scopes[i] == scope) return true;
    return false;
}

bool menu_bar_open() {
    // Walks from the innermost scope outwards. With WINDOW, MENU_BAR, TREE the tree is skipped and
    // the bar found; with WINDOW, MENU_BAR, CHILD the child ends the search with false, because
    // the bar belongs to the window outside it.
    for (u32 i = open_count; i-- > 0;) {
        if (open_scopes[i] == MENU_BAR || open_scopes[i] == MAIN_MENU_BAR) return true;
        // Trees are no windows; every other scope is one of its own.
        if (open_scopes[i] != TREE) return false;
    }
    return false;
}

void close() {
    if (open_count) --open_count;
}

void reset() {
    open_count = 0;
}

u32 close_left_open() {
    const u32 closed = open_count;
    while (open_count) {
        // Popping from the top keeps the library's nesting order: a child is ended before its
        // window.
        const Scope scope = open_scopes[--open_count];
        char text[128];
        snprintf(text, sizeof text,
                 "Imgui.%s was left open at the end of the frame: closed as Imgui.%s would", opener(scope),
                 closer(scope));
        logging::log(LOG_ERROR, "Lua", text);
        end_in_library(scope);
    }
    return closed;
}

} // namespace tarrowen::debug_gui_scopes
