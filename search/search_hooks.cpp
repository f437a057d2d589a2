/*
 * Each hook is a function-local static, created empty on first call, so all callers get and set
 * the same object.
 */
#include "search/search_hooks.h"

std::function<void(int)> &exportSelectionHook()
{
    static std::function<void(int)> hook;
    return hook;
}

std::function<QString()> &exportFileHook()
{
    static std::function<QString()> hook;
    return hook;
}

std::function<std::shared_ptr<void>()> &exportRunHook()
{
    static std::function<std::shared_ptr<void>()> hook;
    return hook;
}
