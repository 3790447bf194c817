#pragma once

#include <vorn/os/impl/CommandEntry.h>

#include <cstdio>
#include <vector>

/// What the command handlers share: their complaints, and the C form of their words.
namespace vorn::os::impl::CommandWords {

/// Prints the complaint on standard error, and gives the status of a failed command.
inline int complain(const char* text) {
    std::fprintf(stderr, "%s", text);
    return 1;
}

/// The words as an argument vector, which ends in a null pointer. It points into `words`.
inline std::vector<const char*> argumentVector(Arguments words) {
    std::vector<const char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    argv.push_back(nullptr);
    return argv;
}

} // namespace vorn::os::impl::CommandWords
