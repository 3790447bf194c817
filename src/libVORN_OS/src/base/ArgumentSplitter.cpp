/*
 * Cuts a text into words at a separator or line feed, in one pass that stops at the first NUL.
 */
#include <vorn/os/impl/ArgumentSplitter.h>

#include <vorn/os/impl/Text.h>

#include <utility>

namespace vorn::os::impl::ArgumentSplitter {

// Empty words are skipped, so "a,,b" split at a comma gives "a" and "b". Bytes outside 0x20 to
// 0x7F are dropped, as are characters and words past their bounds.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> words;
    std::string word;
    const auto endWord = [&] {
        if (!word.empty() && words.size() < kMaxWords) {
            words.push_back(std::exchange(word, {}));
        }
    };
    for (const char character : beforeNul(text)) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == separator || character == '\n') {
            endWord();
        } else if (byte >= 0x20 && byte <= 0x7F && word.size() < kMaxWordLength) {
            word += character;
        }
    }
    endWord();
    return words;
}

} // namespace vorn::os::impl::ArgumentSplitter
