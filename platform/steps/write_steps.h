#pragma once
// Named points inside the writes that must survive being killed (the
// settings store, the compaction). The kill tests install a hook that
// counts the points and ends the process at a chosen one; without a hook a
// point costs one test of a pointer.

namespace platform::steps {

using Hook = void (*)(const char *point);

// nullptr removes the hook.
void setHook(Hook hook);

namespace detail {
extern Hook hook;
}

inline void reach(const char *point)
{
    if (detail::hook)
        detail::hook(point);
}

} // namespace platform::steps
