#pragma once

#include "wendralruntime/log/log.h"

// The spline computer's messages name one source and fixed lines, whichever file raises them, so
// that the texts stay the same as the code moves.
#ifdef WENDRAL_DEV
#define SPLINE_COMPUTER_LOG(id, line, format, ...)                                                           \
    ::Ostra::LogMessage(id, format " [%s:%u]\n" __VA_OPT__(, ) __VA_ARGS__,                                  \
                        ::Ostra::SourceFileName("wendralruntime/pathfollower/circlearcsplinecomputer"),      \
                        unsigned(line))
#else
#define SPLINE_COMPUTER_LOG(id, line, format, ...)                                                           \
    ((void)(false && (::Ostra::LogMessage(id, format __VA_OPT__(, ) __VA_ARGS__), true)))
#endif
#define SPLINE_COMPUTER_LOG_ERROR(line, format, ...)                                                         \
    SPLINE_COMPUTER_LOG(::Ostra::LogMessageId_Error, line, format __VA_OPT__(, ) __VA_ARGS__)
#define SPLINE_COMPUTER_LOG_WARNING(line, format, ...)                                                       \
    SPLINE_COMPUTER_LOG(::Ostra::LogMessageId_Warning, line, format __VA_OPT__(, ) __VA_ARGS__)
