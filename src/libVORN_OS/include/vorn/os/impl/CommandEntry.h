#pragma once

#include <span>
#include <string>

namespace vorn::os::impl {

/// The words that a command is given.
using Arguments = std::span<const std::string>;

/// A row of a command table: a word, and the operation of the table's owner that carries it out. A plain value.
template <typename Owner, typename Reply, typename Input = Arguments>
struct CommandEntry {
    using Handler = Reply (Owner::*)(Input);

    std::string name;
    Handler handler;
};

} // namespace vorn::os::impl
