#pragma once

#include "foundation/types.h"

namespace tarrowen {

// What the scripts opened in the debug GUI's frame and must close, innermost last: each begin the
// library took. A script's end without its begin, or out of order, is refused by the script
// module before it reaches the library's own assertions; what is still open when the frame ends
// is closed with an error naming the call that opened it.
namespace debug_gui_scopes {

enum Scope : u8 {
    WINDOW,        // Begin ... End
    CHILD,         // BeginChild ... EndChild
    MAIN_MENU_BAR, // BeginMainMenuBar (true) ... EndMainMenuBar
    MENU_BAR,      // BeginMenuBar (true) ... EndMenuBar
    MENU,          // BeginMenu (true) ... EndMenu
    POPUP,         // BeginPopup (true) ... EndPopup
    TOOLTIP,       // BeginToolTip ... EndToolTip
    TREE,          // TreeNode (true) or TreePush ... TreePop
    NONE,
};
// Scopes open at once; one more is refused.
const u32 MAX_OPEN = 64;

// The script module's names of the calls that open and close a scope.
const char *opener(Scope scope);
const char *closer(Scope scope);

bool full();
void open(Scope scope);
// The innermost open scope; NONE when none is.
Scope innermost();
// Whether a scope of that kind is open at any depth.
bool is_open(Scope scope);
void close();
// Whether the window the script builds in has its menu bar open (the main menu bar's always has):
// the library cannot begin it twice.
bool menu_bar_open();

// At the frame's start: nothing is open.
void reset();
// At the frame's end, before the library ends its frame: closes what is open, innermost first,
// logging an error for each. The count closed.
u32 close_left_open();

} // namespace debug_gui_scopes
} // namespace tarrowen
