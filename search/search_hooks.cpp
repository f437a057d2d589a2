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
