/*
 * Holds the operator texts, ordered so that an operator's number is its index.
 */
#include "operators.h"

namespace maximledger_plugin {

const char *const OPERATOR_NAMES[OPERATOR_COUNT] = {"EQ",   "LT",   "GT",        "NOT",
                                                    "LTEQ", "GTEQ", "NOT_EQUAL", "RAND"};

} // namespace maximledger_plugin
