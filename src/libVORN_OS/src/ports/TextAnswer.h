#pragma once

#include <vorn/os/impl/OutputStream.h>
#include <vorn/os/impl/Text.h>

#include <string>
#include <vector>

namespace vorn::os::impl {

/// Sends the answer to a port command, if the connection is one that takes text.
inline void answer(OutputStream* os, const std::vector<std::string>& lines) {
    if (os == nullptr) {
        return;
    }
    std::string text;
    for (const std::string& line : lines) {
        text += concat(line, "\r\n");
    }
    os->write(text);
    os->flush();
}

} // namespace vorn::os::impl
