/*
 * Unpacks an integer code into its characters, lowest byte first, skipping zero bytes.
 */
#include <vorn/os/Vocab.h>

namespace vorn::os::Vocab {

// For example, 25185 is 98 * 256 + 97 and gives "ab"; zero or a negative code gives an empty word.
ConstString decode(int code) {
    ConstString word;
    for (; code > 0; code /= 256) {
        if (code % 256 != 0) {
            word += static_cast<char>(code % 256);
        }
    }
    return word;
}

} // namespace vorn::os::Vocab
