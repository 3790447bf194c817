// The text form of a bottle: tokens between blanks, as in  1 2.5 word "a b" [get] {1 2} (nested list).
// Numbers are read and printed the same way in every locale.

#include <vorn/os/impl/BottleImpl.h>

#include "Overloaded.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace vorn::os::impl {
namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool startsWord(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool continuesWord(char c) { return startsWord(c) || isDigit(c) || c == '.' || c == '-'; }
constexpr bool isSign(char c) { return c == '+' || c == '-'; }
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// Follows escapes, quotes, parentheses and braces through a text.
class Scanner {
public:
    /// Takes the next character. Gives true when it stands between tokens.
    bool take(char c) {
        // The character after a backslash has no effect on quotes or nesting and does not
        // separate, so a blank can be escaped into a word.
        if (std::exchange(escaped, false)) {
            return false;
        }
        escaped = c == '\\';
        quoted ^= c == '"';
        if (!quoted) {
            // Parentheses and braces inside quotes are plain text and must not change the counts.
            parentheses += (c == '(') - (c == ')');
            braces += (c == '{') - (c == '}');
        }
        // In (1 2) 3 the first blank belongs to the list and the second one separates.
        return isBlank(c) && isComplete();
    }

    void takeAll(std::string_view text) {
        for (const char c : text) {
            take(c);
        }
    }

    bool isComplete() const { return !quoted && parentheses == 0 && braces == 0; }

private:
    bool escaped = false;
    bool quoted = false;
    std::ptrdiff_t parentheses = 0;
    std::ptrdiff_t braces = 0;
};

enum class NumberKind { none, integer, real };

// The token must not be empty. Its kind comes from its characters alone; the value is parsed
// later.
NumberKind numberKindOf(std::string_view token) {
    if (!isDigit(token.front()) && !isSign(token.front()) && (token.front() != '.' || token.size() == 1)) {
        return NumberKind::none;
    }
    // The leading run of zeros, signs and x tells whether hex letters may follow. For 0x1F the
    // prefix is 0x and the rest 1F, an integer; for -0.5 the prefix is -0 and the point in the
    // rest makes it real.
    const std::string_view prefix = token.substr(0, token.find_first_not_of("0+-xX"));
    const bool hexadecimal = prefix.find_first_of("xX") != std::string_view::npos;
    bool real = false;
    int points = 0;
    for (const char c : token.substr(prefix.size())) {
        if (c == '.' || c == 'e' || c == 'E') {
            real = true;
            points += c == '.';
        } else if (!isDigit(c) && !isSign(c) && !(hexadecimal && isHexLetter(c))) {
            return NumberKind::none;
        }
    }
    // More than one point makes a word, as in 1.2.3.
    if (points > 1) {
        return NumberKind::none;
    }
    return real ? NumberKind::real : NumberKind::integer;
}

int parseInt(std::string_view token) {
    // Base 0 takes the notation from the token: 0x10 gives 16 and 010 gives 8. Values beyond an
    // int stop at its limits, so 3000000000 gives 2147483647.
    return static_cast<int>(std::clamp<long>(std::strtol(std::string(token).c_str(), nullptr, 0), INT_MIN, INT_MAX));
}

double parseDouble(std::string_view token) {
    // Made once and kept for the whole run. Plain strtod would follow the process's locale, where
    // the decimal point may be a comma.
    static const locale_t plainLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(std::string(token).c_str(), nullptr, plainLocale);
}

/// A token without its first and last characters, whatever they are.
std::string_view inside(std::string_view token) { return token.size() < 2 ? "" : token.substr(1, token.size() - 2); }

// Undoes the escapes of printWordOrQuoted. Apart from n and r, an escaped character stands for
// itself, and a lone backslash at the end is dropped.
std::string unescape(std::string_view token) {
    std::string text;
    bool escaped = false;
    for (const char c : token) {
        if (std::exchange(escaped, false)) {
            text += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else if (c == '\\') {
            escaped = true;
        } else {
            text += c;
        }
    }
    return text;
}

StoreBlob blobOf(const Bottle& numbers) {
    StoreBlob blob;
    for (int i = 0; i < numbers.size(); ++i) {
        // Keeps the low eight bits of each number, so 300 becomes the byte 44 and -1 the byte 255.
        blob.bytes += static_cast<char>(numbers.get(i).asInt());
    }
    return blob;
}

/// Nothing when the token nests too deep.
std::optional<Storable> parseToken(std::string_view token, int depth) {
    // Numbers are tried first; what is left is told apart by its first character. The token must
    // not be empty.
    switch (numberKindOf(token)) {
    case NumberKind::integer: return StoreInt{parseInt(token)};
    case NumberKind::real: return StoreDouble{parseDouble(token)};
    case NumberKind::none: break;
    }
    switch (token.front()) {
    case '(':
    case '{': {
        Bottle content;
        // Recurses through parse one level deeper, which is where the limit on nesting takes
        // effect.
        if (!BottleImpl::parse(inside(token), content, depth + 1)) {
            return std::nullopt;
        }
        return token.front() == '(' ? Storable(StoreList(std::move(content))) : blobOf(content);
    }
    case '[': return StoreVocab{Vocab::encode(inside(token))};
    // Escapes are resolved after the outer quotes are gone, so an escaped quote inside survives as
    // a character.
    case '"': return StoreString{unescape(inside(token))};
    default: return StoreString{unescape(token)};
    }
}

void printDouble(double value, std::string& text, BottleImpl::Precision precision) {
    // A sign, the point and six decimals bring the longest fixed form to 317 characters, so the
    // buffer is large enough.
    std::array<char, 320> digits; // The largest double has 309 digits before the point.
    const bool exact = precision == BottleImpl::Precision::exact && std::isfinite(value);
    // The exact form is the shortest text that reads back as the same double; the other has six
    // decimals.
    const char* const end = exact ? std::to_chars(digits.begin(), digits.end(), value).ptr
                                  : std::to_chars(digits.begin(), digits.end(), value, std::chars_format::fixed, 6).ptr;
    std::string_view number(digits.data(), end);
    // Cuts 2.500000 to 2.5 but stops 3.000000 at 3.0, so that a digit stays after the point.
    while (!exact && number.ends_with('0') && !number.ends_with(".0")) {
        number.remove_suffix(1);
    }
    text += number;
    // The exact form of 3.0 is just 3, which would be read back as an integer without this ending.
    if (number.find_first_of(".e") == std::string_view::npos) {
        text += ".0";
    }
}

void printBlob(std::string_view bytes, std::string& text) {
    const char* separator = "";
    for (const char byte : bytes) {
        text += std::exchange(separator, " ");
        // Without the cast a byte above 127 would print as a negative number where char is signed.
        text += std::to_string(static_cast<unsigned char>(byte));
    }
}

void printWordOrQuoted(std::string_view word, std::string& text) {
    // Text that could be taken for a number or a list must be quoted: the string 5 prints as "5"
    // and so comes back as a string. An empty string needs quotes to be seen at all.
    if (!word.empty() && startsWord(word.front()) && std::ranges::all_of(word, continuesWord)) {
        text += word;
        return;
    }
    text += '"';
    // Line ends are escaped because a message in text form is read line by line.
    for (const char c : word) {
        switch (c) {
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        default: text += c;
        }
    }
    text += '"';
}

} // namespace

bool BottleImpl::isComplete(std::string_view text) {
    Scanner scanner;
    scanner.takeAll(text);
    return scanner.isComplete();
}

bool BottleImpl::parse(std::string_view text, Bottle& list, int depth) {
    if (depth > Bottle::kMaxNesting) {
        return false;
    }
    Scanner scanner;
    std::size_t start = 0;
    // Goes one step past the end and takes a blank there, which closes the last token.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (!scanner.take(i < text.size() ? text[i] : ' ')) {
            continue;
        }
        // Blanks in a row leave empty stretches, which must not reach parseToken, as it looks at
        // the first character.
        if (i > start) {
            std::optional<Storable> datum = parseToken(text.substr(start, i - start), depth);
            if (!datum) {
                return false;
            }
            list.push(std::make_unique<Value>(std::move(*datum)));
        }
        start = i + 1;
    }
    return true;
}

// Gathers lines until quotes, parentheses and braces are closed, then parses them as one text. The
// list is left alone when the connection fails.
bool BottleImpl::readText(ConnectionReader& reader, Bottle& list) {
    std::string text;
    Scanner scanner;
    std::size_t scanned = 0;
    while (true) {
        text += reader.expectText('\n');
        if (reader.isError()) {
            return false;
        }
        // A backslash at the end joins the next line without a line end. It is removed before the
        // scanner sees it, or it would escape the next line's first character.
        if (text.ends_with('\\')) {
            text.pop_back();
            continue;
        }
        // Scans just what is new, because the scanner keeps its state between lines. The line end
        // added below lies past the scanned mark and is taken with the next line.
        scanner.takeAll(std::string_view(text).substr(scanned));
        if (scanner.isComplete()) {
            return list.fromString(text);
        }
        scanned = text.size();
        text += '\n';
    }
}

void BottleImpl::print(const Bottle& list, std::string& text, Precision precision) {
    const char* separator = "";
    for (const auto& element : list.elements) {
        text += std::exchange(separator, " ");
        printNested(*element, text, precision);
    }
}

// Prints a value as it stands alone, without quotes or brackets of its own. Elements inside a list
// still get theirs, since print goes through printNested.
void BottleImpl::printBare(const Value& value, std::string& text, Precision precision) {
    std::visit(Overloaded{[](const StoreNull&) {}, [&](const StoreInt& store) { text += std::to_string(store.value); },
                          [&](const StoreVocab& store) { text += Vocab::decode(store.code); },
                          [&](const StoreDouble& store) { printDouble(store.value, text, precision); },
                          [&](const StoreString& store) { text += store.text; },
                          [&](const StoreBlob& store) { printBlob(store.bytes, text); },
                          [&](const StoreList& store) { print(store.content(), text, precision); }},
               value.datum);
}

// Prints a value as an element of a list, with the marks by which parseToken tells its kind.
void BottleImpl::printNested(const Value& value, std::string& text, Precision precision) {
    const auto printBetween = [&](char open, char close) {
        text += open;
        printBare(value, text, precision);
        text += close;
    };
    switch (kindOf(value.datum)) {
    case CODE_STRING: printWordOrQuoted(std::get<StoreString>(value.datum).text, text); break;
    case CODE_VOCAB: printBetween('[', ']'); break;
    case CODE_BLOB: printBetween('{', '}'); break;
    case CODE_LIST: printBetween('(', ')'); break;
    default: printBare(value, text, precision);
    }
}

} // namespace vorn::os::impl
