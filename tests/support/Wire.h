#pragma once

#include <vorn/os/Portable.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace vorn::test {

enum class Form { binary, text };

/// The bytes that an object sends. A failed write fails the test.
std::string bytesOf(os::PortWriter& object, Form form = Form::binary);

/// Lets an object read a message of these bytes, and gives its verdict.
[[nodiscard]] bool readFrom(std::string_view bytes, os::PortReader& object, Form form = Form::binary);

/// The bytes of a listing such as "0A 01 00 00, FF".
std::string hex(std::string_view listing);

/// The bytes of 32-bit integers as they travel.
std::string ints(std::initializer_list<int> values);

} // namespace vorn::test
