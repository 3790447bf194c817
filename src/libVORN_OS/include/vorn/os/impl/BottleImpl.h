#pragma once

#include <vorn/os/Bottle.h>

#include <string>
#include <string_view>

namespace vorn::os::impl {

/// The two codecs behind `Bottle` and `Value`. Nothing is cached, so writing never changes what is written.
class BottleImpl {
public:
    /// How doubles are printed.
    enum class Precision { sixDecimals, exact };

    /// Whether a text leaves no quote, parenthesis or brace open.
    static bool isComplete(std::string_view text);

    /// Appends the elements of a text. Gives false when lists are nested too deep.
    static bool parse(std::string_view text, Bottle& list, int depth = 0);
    /// Reads lines until they make a complete text.
    static bool readText(ConnectionReader& reader, Bottle& list);
    static void print(const Bottle& list, std::string& text, Precision precision = Precision::sixDecimals);
    static void printBare(const Value& value, std::string& text, Precision precision = Precision::sixDecimals);
    static void printNested(const Value& value, std::string& text, Precision precision = Precision::sixDecimals);

    /// The code that all elements share, or 0 when there are none, they differ or they are lists.
    static int specialityOf(const Bottle& list);

    static bool readImage(ConnectionReader& reader, Bottle& list);
    static bool writeImage(const Bottle& list, ConnectionWriter& writer);
    /// Moves the content of a value that is not a list, without its type code.
    static bool readRaw(ConnectionReader& reader, Value& value);
    static bool writeRaw(const Value& value, ConnectionWriter& writer);

private:
    class Decoder;
    class Encoder;
};

} // namespace vorn::os::impl
