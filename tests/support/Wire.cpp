/*
 * Turns objects into bytes and back through the library's in-memory writer and reader, and builds
 * expected bytes from hex listings or integers.
 */
#include "support/Wire.h"

#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/MemoryReader.h>

#include <gtest/gtest.h>

#include <cctype>

namespace vorn::test {

std::string bytesOf(os::PortWriter& object, Form form) {
    os::impl::BufferedConnectionWriter writer(form == Form::text);
    EXPECT_TRUE(object.write(writer));
    return writer.toString();
}

bool readFrom(std::string_view bytes, os::PortReader& object, Form form) {
    os::impl::MemoryReader reader(std::string(bytes), form == Form::text);
    return object.read(reader);
}

std::string hex(std::string_view listing) {
    std::string bytes;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (std::isxdigit(listing[i]) != 0) {
            // Takes two digits, `i++` stepping over the first and the loop over the second; other
            // characters are skipped, so "01 0a" gives the bytes 1 and 10.
            bytes += static_cast<char>(std::stoi(std::string(listing.substr(i++, 2)), nullptr, 16));
        }
    }
    return bytes;
}

std::string ints(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) {
        // Lowest byte first: 258 becomes 02 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>(value >> shift);
        }
    }
    return bytes;
}

} // namespace vorn::test
