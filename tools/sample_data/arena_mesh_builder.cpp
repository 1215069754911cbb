// The navigation test kit's mesh builder, compiled again for write_arena_navdata: the optimised
// build's syntax check marks the kit's own sources to be checked only, never compiled.
#include "navigation/support/testmesh.cpp"
