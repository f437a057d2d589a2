#pragma once
// The command line of a bench program, read as every program run from a
// shell reads its own (platform/process/command_line.h), and the numbers it
// takes as operands.

#include "platform/process/command_line.h"

#include <optional>

namespace bench {

using platform::ArgumentsOf;
using platform::CommandLine;
using platform::ReadCommandLine;
using platform::Refuse;

// A whole decimal number of at least `least` and at most `most`, or nullopt.
std::optional<int> NumberOperand(const QString &text, int least, int most = 1 << 30);

} // namespace bench
