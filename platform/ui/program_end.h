#pragma once
#include <functional>

namespace platform {

// Ends the program at once (start-up failures that leave nothing to work
// on). Tests install a handler that throws instead, so they can watch it.
[[noreturn]] void endProgram(int code = 1);

// The handler must not return; nullptr restores the default (exit).
void setProgramEndHandler(std::function<void(int)> handler);

} // namespace platform
