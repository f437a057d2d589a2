/*
 * Runs the installed end handler, if any, then exits with the code; a throwing handler leaves
 * before exit.
 */
#include "platform/ui/program_end.h"

#include <cstdlib>

namespace platform {

namespace {
std::function<void(int)> handler;
}

void endProgram(int code)
{
    if (handler)
        handler(code);
    std::exit(code);
}

void setProgramEndHandler(std::function<void(int)> h) { handler = std::move(h); }

} // namespace platform
