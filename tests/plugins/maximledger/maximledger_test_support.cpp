/*
 * Turns a build choice into the plug-in path that the fixture copies and loads.
 */
#include "maximledger_test_support.h"

namespace tarrowen::test {

const char *plugin_file(Build build) {
    return build == Build::dev ? MAXIMLEDGER_DEV_PLUGIN : MAXIMLEDGER_RELEASE_PLUGIN;
}

} // namespace tarrowen::test
