#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

/// Each fuzz target defines this: it feeds one input to the code under test.
void fuzzOne(std::string_view input);

/// Turns a broken expectation into a finding.
inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

extern "C" [[gnu::used]] inline int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzOne({reinterpret_cast<const char*>(data), size});
    return 0;
}
