#pragma once

#include <vorn/os/ConnectionReader.h>
#include <vorn/os/ConnectionWriter.h>
#include <vorn/os/PortReader.h>
#include <vorn/os/PortWriter.h>

namespace vorn::os {

/// Something that can travel in a message.
///
/// A type that has only a binary form makes that form a valid `Bottle` image, and calls `convertTextMode()` at the
/// start of `read` and at the end of `write`. It can then cross text connections too.
class Portable : public PortReader, public PortWriter {};

} // namespace vorn::os
