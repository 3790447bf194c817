#pragma once

#include <vorn/os/Value.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace vorn::os {

/// An ordered list of values, any of which may be a list: the common body of messages and configuration groups.
///
/// It has a compact binary form and a text form, such as `1 2.5 word "a b" [get] {1 2} (nested list)`, and travels in
/// whichever the connection asks for. Copies are deep and exact; only the text form rounds doubles. Threads may
/// read and send a bottle side by side while nobody changes it.
class Bottle : public Portable, public Searchable {
public:
    /// How deep lists may be nested in a text or an image that is read.
    static constexpr int kMaxNesting = 256;

    Bottle() = default;
    explicit Bottle(std::string_view text);
    Bottle(const Bottle& other);
    Bottle(Bottle&& other) noexcept;
    /// Assigning the null bottle changes nothing.
    Bottle& operator=(const Bottle& other);
    Bottle& operator=(Bottle&& other) noexcept;

    /// The answer of every lookup that finds no group. It stays empty whatever is done to it.
    static Bottle& getNullBottle();

    /// A new empty bottle, which the caller owns.
    Bottle* create() const;
    /// A new copy, which the caller owns.
    Bottle* clone() const;

    int size() const { return static_cast<int>(elements.size()); }
    /// The element, or the null value when there is none at that index.
    Value& get(int index) const { return index >= 0 && index < size() ? *elements[index] : Value::getNullValue(); }

    void addInt(int value);
    void addVocab(int code);
    void addDouble(double value);
    void addString(const ConstString& text);
    /// Appends a copy. A null value is left out.
    void add(const Value& value);
    /// Appends a value and takes it over. A null value is left out.
    void add(Value* value);
    /// Appends an empty list and gives it, to be filled.
    Bottle& addList();
    /// Appends copies of the other's elements.
    void append(const Bottle& other);
    void clear() { elements.clear(); }

    /// Becomes a copy of `length` of the other's elements, from `first` on; -1 means all the rest.
    void copy(const Bottle& other, int first = 0, int length = -1);
    /// A copy of all elements but the first.
    Bottle tail() const;

    /// Replaces the content. A token left open at the end is dropped. Too deep a text gives false and no elements.
    bool fromString(std::string_view text);
    ConstString toString() const override;
    Bottle toBottle() const override { return *this; }

    /// Replaces the content by that of a binary image.
    bool fromBinary(std::string_view image);
    bool fromBinary(const char* data, std::size_t length) { return fromBinary({data, length}); }

    /// For a message that frames a list by hand: a nested bottle's image lacks the leading list code, so the code that
    /// all its elements share (its speciality; 0 for none) has to be agreed on and set.
    void setNested(bool flag);
    void setSpeciality(int code);

    /// Bottles are equal when their texts are.
    bool operator==(const Bottle& other) const { return toString() == other.toString(); }

    using Searchable::check;
    using Searchable::findGroup;
    /// Whether there is a list that starts with the key. A plain element does not count.
    bool check(std::string_view key) const override;
    /// What follows the key, in `(key value)` or in a plain `key value`.
    Value& find(std::string_view key) const override;
    Bottle& findGroup(std::string_view key) const override;

    bool read(ConnectionReader& reader) override;
    bool write(ConnectionWriter& writer) override;

private:
    friend class impl::BottleImpl;

    void push(std::unique_ptr<Value> value);
    int indexOfKey(std::string_view key) const;

    std::vector<std::unique_ptr<Value>> elements;
    int speciality = 0;
    bool nested = false;
};

} // namespace vorn::os
