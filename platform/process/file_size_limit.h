#pragma once
// A write past the file-size limit (ulimit -f) fails with EFBIG, which every
// writer of the programs already tells as a full disk; left to its default,
// the signal the system sends first ends the program on the spot, without a
// word and with a half-written file. Called first in every program's main.

#include <csignal>

namespace platform {

inline void takeFileSizeLimitAsFullDisk()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace platform
