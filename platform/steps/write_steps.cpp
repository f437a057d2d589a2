/*
 * Holds the one hook that reach() calls; setHook() replaces it.
 */
#include "platform/steps/write_steps.h"

namespace platform::steps {

namespace detail {
Hook hook = nullptr;
}

void setHook(Hook hook) { detail::hook = hook; }

} // namespace platform::steps
