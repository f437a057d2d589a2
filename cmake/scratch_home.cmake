# The work folder of a check run as a script, emptied, with a home of its
# own inside: nothing of the user's settings or caches is read or written.
# Expects WORK set.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
set(ENV{HOME} "${WORK}/home")
set(ENV{XDG_CONFIG_HOME} "${WORK}/home")
set(ENV{XDG_DATA_HOME} "${WORK}/home")
set(ENV{XDG_CACHE_HOME} "${WORK}/home")
set(ENV{QT_QPA_PLATFORM} offscreen)
