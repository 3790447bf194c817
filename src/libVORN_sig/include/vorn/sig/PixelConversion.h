#pragma once

#include <vorn/sig/Pixel.h>

#include <cstddef>

/// Conversion between the types of pixel. Any thread may call these.
///
/// Grey becomes anything, and colour becomes colour or grey (the mean of r, g and b); HSV is made only from grey.
/// Values are not scaled to the new type: an integer that does not fit keeps its low bits, and a float is first
/// truncated to a 32-bit integer (clamped, and 0 for what is not a number). There are three exceptions:
/// - grey integers are halved on their way into `PIXEL_MONO_SIGNED`;
/// - `PIXEL_MONO_SIGNED` is raised by 128 on its way into `PIXEL_MONO`;
/// - `PIXEL_INT` takes only the low byte of a value that comes from floats or from `PIXEL_RGB_INT`.
namespace vorn::sig {

/// Whether `convertPixels` writes anything for this pair of codes.
bool canConvertPixels(int sourceCode, int destinationCode);

/// Copies a picture into another buffer, which must not overlap it, changing pixel type, row padding and row order as
/// needed. The quanta are above 0. A pair of named codes that has no conversion writes nothing; any other pair that
/// cannot be converted ends the process.
void convertPixels(const void* source, int sourceCode, void* destination, int destinationCode, int width, int height,
                   std::size_t destinationSize, int sourceQuantum, int destinationQuantum, bool sourceTopIsLow,
                   bool destinationTopIsLow);

} // namespace vorn::sig
