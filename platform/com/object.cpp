/*
 * Counts live objects and server locks of this binary; moduleCanUnload is true only while both
 * counts are zero.
 */
#include "platform/com/object.h"

namespace platform::com {

namespace {
std::atomic<long> objects{0};
std::atomic<long> locks{0};
} // namespace

void moduleObjectCreated() { ++objects; }
void moduleObjectDestroyed() { --objects; }

void moduleLock(bool lock)
{
    if (lock)
        ++locks;
    else if (locks.load() > 0)
        --locks;
}

bool moduleCanUnload() { return objects.load() == 0 && locks.load() == 0; }

} // namespace platform::com
