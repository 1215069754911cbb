/*
 * Holds the context names, ordered so that a `Context` value below UNKNOWN_CONTEXT is its index.
 */
#include "rule_types.h"

namespace maximledger_plugin {

const char *const CONTEXT_NAMES[UNKNOWN_CONTEXT] = {"global_context", "query_context", "user_context",
                                                    "user_memory", "faction_memory"};

} // namespace maximledger_plugin
