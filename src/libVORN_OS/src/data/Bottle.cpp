/*
 * Holds an ordered list of values that can be searched by key and turned into text or a binary
 * image and back. Elements enter through push, apart from new lists and whole element vectors that
 * are moved in. Failed lookups answer with one shared null bottle, so the methods that change
 * something leave a null bottle as it is. Parsing, printing and the wire forms are delegated to
 * BottleImpl.
 */
#include <vorn/os/Bottle.h>

#include <vorn/os/impl/BottleImpl.h>
#include <vorn/os/impl/MemoryReader.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vorn::os {

using namespace impl;

namespace {

/// Every operation of `Bottle` that would change something asks `isNull()` first.
class NullBottle final : public Bottle {
public:
    bool isNull() const override { return true; }
    void setMonitor(SearchMonitor* /*monitor*/, std::string_view /*context*/) override {}
};

} // namespace

Bottle::Bottle(std::string_view text) { fromString(text); }

// Copies the elements but not the nested flag or the speciality. A copy of the null bottle is an
// ordinary empty one.
Bottle::Bottle(const Bottle& other) : Portable(other), Searchable(other) { append(other); }

Bottle::Bottle(Bottle&& other) noexcept { *this = std::move(other); }

Bottle& Bottle::operator=(const Bottle& other) {
    // Assigning the null bottle changes nothing: the old elements stay.
    if (this != &other && !other.isNull()) {
        copy(other);
    }
    return *this;
}

Bottle& Bottle::operator=(Bottle&& other) noexcept {
    if (!isNull() && !other.isNull()) {
        elements = std::exchange(other.elements, {}); // Taken out first, because the other may be one of our lists.
    }
    return *this;
}

Bottle& Bottle::getNullBottle() {
    static auto* const null = new NullBottle; // Never destroyed, so that lookups work while the process ends.
    return *null;
}

Bottle* Bottle::create() const { return new Bottle; }

Bottle* Bottle::clone() const { return new Bottle(*this); }

void Bottle::push(std::unique_ptr<Value> value) {
    // A value refused here is freed with its pointer, so a caller that passed ownership has
    // nothing to clean up.
    if (value && !value->holds<StoreNull>() && !isNull()) {
        elements.push_back(std::move(value));
    }
}

void Bottle::addInt(int value) { push(std::make_unique<Value>(value)); }

void Bottle::addVocab(int code) { push(std::make_unique<Value>(code, true)); }

void Bottle::addDouble(double value) { push(std::make_unique<Value>(value)); }

void Bottle::addString(const ConstString& text) { push(std::make_unique<Value>(text)); }

void Bottle::add(const Value& value) { push(std::make_unique<Value>(value)); }

void Bottle::add(Value* value) {
    // The null value is shared and must not get an owner, which would delete it.
    if (value != &Value::getNullValue()) {
        push(std::unique_ptr<Value>(value));
    }
}

Bottle& Bottle::addList() {
    if (isNull()) {
        return *this;
    }
    // The reference stays good while the list grows, because each value has its own allocation.
    return *elements.emplace_back(std::make_unique<Value>())->asList();
}

void Bottle::append(const Bottle& other) {
    // The count is taken before the loop, so that appending a bottle to itself doubles it and
    // ends.
    for (int i = 0, count = other.size(); i < count; ++i) {
        add(other.get(i));
    }
}

void Bottle::copy(const Bottle& other, int first, int length) {
    // Computed in 64 bits, so that first plus length cannot overflow. A negative first still
    // counts towards the length: first -1 and length 3 give the end 2, and so elements 0 and 1.
    const std::int64_t end = length == -1 ? other.size() : std::int64_t{first} + length;
    // Collected apart first, because the source may be this bottle itself or a list inside it.
    Bottle range;
    for (int i = std::max(first, 0); i < end && i < other.size(); ++i) {
        range.add(other.get(i));
    }
    *this = std::move(range);
}

Bottle Bottle::tail() const {
    Bottle rest;
    rest.copy(*this, 1);
    return rest;
}

bool Bottle::fromString(std::string_view text) {
    Bottle parsed;
    const bool ok = BottleImpl::parse(beforeNul(text), parsed);
    *this = ok ? std::move(parsed) : Bottle();
    // After a failed parse the bottle is empty, not left with the part that was read.
    return ok && !isNull();
}

ConstString Bottle::toString() const {
    ConstString text;
    BottleImpl::print(*this, text);
    return text;
}

bool Bottle::fromBinary(std::string_view image) {
    MemoryReader reader{std::string(image)};
    return read(reader);
}

void Bottle::setNested(bool flag) {
    if (!isNull()) {
        nested = flag;
    }
}

void Bottle::setSpeciality(int code) {
    if (!isNull()) {
        speciality = code;
    }
}

/// The index of the first element that is the key or is a list that starts with it; -1 when there is none.
int Bottle::indexOfKey(std::string_view key) const {
    // Strings are compared without the quotes they would be printed with, and other values by
    // their printed text.
    const auto match = std::ranges::find_if(elements, [key](const auto& element) {
        const Value& candidate = element->isList() ? element->asList()->get(0) : *element;
        const auto* word = std::get_if<StoreString>(&candidate.datum);
        return word != nullptr ? word->text == key : candidate.toString() == key;
    });
    return match == elements.end() ? -1 : static_cast<int>(match - elements.begin());
}

bool Bottle::check(std::string_view key) const { return !findGroup(key).isNull(); }

// In the bottle a 1 (b 2 3), the key a gives 1, the element after it, and b gives 2, the second
// element of its list.
Value& Bottle::find(std::string_view key) const {
    const int index = indexOfKey(key);
    const Bottle* group = get(index).asList();
    // A missing key keeps the index -1, since adding one would answer with the first element.
    Value& answer = group != nullptr ? group->get(1) : get(index < 0 ? index : index + 1);
    if (getMonitor() != nullptr) {
        if (group == nullptr) {
            reportToMonitor({.key = key, .value = size() == 2 ? answer.toString() : "", .isFound = index >= 0});
        }
        reportToMonitor({.key = key, .value = answer.toString(), .isFound = !answer.isNull()});
    }
    return answer;
}

Bottle& Bottle::findGroup(std::string_view key) const {
    // The first match decides. When it is a plain element and not a list, the answer is the null
    // bottle.
    Bottle* const list = get(indexOfKey(key)).asList();
    Bottle& group = list != nullptr ? *list : getNullBottle();
    reportGroup(key, group);
    return group;
}

bool Bottle::read(ConnectionReader& reader) {
    if (isNull()) {
        return false;
    }
    return reader.isTextMode() ? BottleImpl::readText(reader, *this) : BottleImpl::readImage(reader, *this);
}

bool Bottle::write(ConnectionWriter& writer) {
    if (!writer.isTextMode()) {
        return BottleImpl::writeImage(*this, writer);
    }
    writer.appendString(toString(), '\n');
    return !writer.isError();
}

} // namespace vorn::os
