#pragma once

#include <vorn/os/impl/CommandEntry.h>

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

/// What the command handlers share: their complaints, their printing, and the C form of their words.
namespace vorn::os::impl::CommandWords {

/// Prints the complaint on standard error, and gives the status of a failed command.
inline int complain(const char* text) {
    std::fprintf(stderr, "%s", text);
    return 1;
}

/// Writes the texts to standard output as they are; each holds its own line ends.
inline void printLines(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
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
