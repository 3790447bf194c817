#pragma once

#include <memory>
#include <string>
#include <variant>

namespace vorn::os {

class Bottle;

/// The type codes of the binary encoding. A list's code is `CODE_LIST` plus the code that all its elements share.
enum TypeCode : int {
    CODE_NULL = -1,
    CODE_INT = 1,
    CODE_STRING = 4,
    CODE_VOCAB = 9,
    CODE_DOUBLE = 10,
    CODE_BLOB = 12,
    CODE_LIST = 256,
};

namespace impl {

struct StoreNull {};

struct StoreInt {
    int value = 0;
};

struct StoreVocab {
    int code = 0;
};

struct StoreDouble {
    double value = 0;
};

/// Text without NUL bytes.
struct StoreString {
    std::string text;
};

struct StoreBlob {
    std::string bytes;
};

/// Owns a nested list, which stays where it is when the `StoreList` moves.
class StoreList {
public:
    StoreList();
    explicit StoreList(Bottle content);
    StoreList(const StoreList& other);
    StoreList(StoreList&& other) noexcept;
    StoreList& operator=(StoreList other) noexcept;
    ~StoreList();

    Bottle& content() const { return *list; }

private:
    std::unique_ptr<Bottle> list;
};

/// The datum inside a `Value`.
using Storable = std::variant<StoreNull, StoreInt, StoreVocab, StoreDouble, StoreString, StoreBlob, StoreList>;

/// The type code of a datum; for any list, plain `CODE_LIST`.
inline TypeCode kindOf(const Storable& datum) {
    static constexpr TypeCode kCodes[] = {CODE_NULL,   CODE_INT,  CODE_VOCAB, CODE_DOUBLE,
                                          CODE_STRING, CODE_BLOB, CODE_LIST};
    return kCodes[datum.index()];
}

} // namespace impl
} // namespace vorn::os
