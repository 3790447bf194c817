#pragma once

#include <vorn/os/Portable.h>
#include <vorn/os/Searchable.h>
#include <vorn/os/Vocab.h>
#include <vorn/os/impl/Storable.h>

#include <cstddef>
#include <string_view>

namespace vorn::os {

namespace impl {
class BottleImpl;
}

/// One datum: an integer, a vocabulary code, a double, a string, a blob or a list. Copies are deep and exact.
///
/// Asking for the wrong kind is harmless and gives 0, the empty text or a null pointer. Lookups search the list that
/// the value holds. Threads may read a value side by side while nobody changes it.
class Value : public Portable, public Searchable {
public:
    /// An empty list.
    Value();
    explicit Value(int value, bool isVocab = false);
    explicit Value(double value);
    explicit Value(const ConstString& text, bool isVocab = false);
    explicit Value(impl::Storable datum) : datum(std::move(datum)) {}
    Value(const Value& other) = default;
    /// Takes the other's datum, unless this is the null value.
    Value& operator=(const Value& other);

    // Each factory gives a new value that the caller owns; `Bottle::add` and `Property::put` take it over.
    static Value* makeInt(int value);
    static Value* makeString(const ConstString& text);
    static Value* makeVocab(int code);
    static Value* makeVocab(std::string_view word);
    static Value* makeList(std::string_view text = {});
    /// A text of one token as that token's kind, of several as a string, and of none as a null value.
    static Value* makeValue(std::string_view text);

    /// The answer of every lookup that finds nothing. It cannot be changed.
    static Value& getNullValue();

    /// A new empty value of the same kind, which the caller owns.
    Value* create() const;
    /// A new copy, which the caller owns.
    Value* clone() const;

    bool isInt() const { return holds<impl::StoreInt>(); }
    bool isString() const { return holds<impl::StoreString>(); }
    bool isDouble() const { return holds<impl::StoreDouble>(); }
    bool isList() const { return holds<impl::StoreList>(); }
    bool isVocab() const { return holds<impl::StoreVocab>(); }
    bool isBlob() const { return holds<impl::StoreBlob>(); }

    /// Of a double: truncated toward zero and clamped to the range; 0 when it is not a number.
    int asInt() const;
    /// Of a string: the code of its first four characters.
    int asVocab() const;
    double asDouble() const;
    ConstString asString() const;
    Bottle* asList() const;
    const char* asBlob() const;
    std::size_t asBlobLength() const;

    /// The `TypeCode` under which the value travels.
    int getCode() const;

    /// Values are equal when their texts are: the integer 1 equals the string "1" but not the double 1.0.
    bool operator==(const Value& other) const { return toString() == other.toString(); }

    /// The bare text: a string without quotes, a list without parentheses, a double with at most six decimals.
    ConstString toString() const override;
    /// The text as it stands inside a list.
    ConstString toNestedString() const;
    Bottle toBottle() const override;

    using Searchable::check;
    using Searchable::findGroup;
    bool check(std::string_view key) const override;
    Value& find(std::string_view key) const override;
    Bottle& findGroup(std::string_view key) const override;

    /// Reads a datum of the kind that the value already has; no type code travels with it.
    bool read(ConnectionReader& reader) override;
    bool write(ConnectionWriter& writer) override;

private:
    friend class Bottle;
    friend class impl::BottleImpl;

    template <typename Store>
    bool holds() const {
        return std::holds_alternative<Store>(datum);
    }

    impl::Storable datum;
};

} // namespace vorn::os
