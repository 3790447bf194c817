#include <vorn/os/Value.h>

#include "Overloaded.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/BottleImpl.h>
#include <vorn/os/impl/Numbers.h>
#include <vorn/os/impl/Text.h>

namespace vorn::os {

using namespace impl;

namespace {

class NullValue final : public Value {
public:
    NullValue() : Value(Storable(StoreNull{})) {}

    bool isNull() const override { return true; }
    void setMonitor(SearchMonitor* /*monitor*/, std::string_view /*context*/) override {}
};

Value* makeElement(Storable datum) {
    return std::holds_alternative<StoreNull>(datum) ? new NullValue : new Value(std::move(datum));
}

} // namespace

Value::Value() : datum(StoreList()) {}

Value::Value(int value, bool isVocab) : datum(isVocab ? Storable(StoreVocab{value}) : StoreInt{value}) {}

Value::Value(double value) : datum(StoreDouble{value}) {}

Value::Value(const ConstString& text, bool isVocab)
    : datum(isVocab ? Storable(StoreVocab{Vocab::encode(text)}) : StoreString{std::string(beforeNul(text))}) {}

Value& Value::operator=(const Value& other) {
    if (this != &other && !isNull()) {
        datum = Storable(other.datum); // Copied first, because the other may be an element of our own list.
    }
    return *this;
}

Value* Value::makeInt(int value) { return new Value(value); }

Value* Value::makeString(const ConstString& text) { return new Value(text); }

Value* Value::makeVocab(int code) { return new Value(code, true); }

Value* Value::makeVocab(std::string_view word) { return makeVocab(Vocab::encode(word)); }

Value* Value::makeList(std::string_view text) { return new Value(StoreList(Bottle(text))); }

Value* Value::makeValue(std::string_view text) {
    const Bottle tokens(text);
    return tokens.size() > 1 ? makeString(text) : tokens.get(0).clone();
}

Value& Value::getNullValue() {
    static auto* const null = new NullValue; // Never destroyed, so that lookups work while the process ends.
    return *null;
}

Value* Value::create() const {
    return makeElement(std::visit([]<typename Store>(const Store&) { return Storable(Store()); }, datum));
}

Value* Value::clone() const { return makeElement(datum); }

int Value::asInt() const {
    return std::visit(Overloaded{[](const StoreInt& store) { return store.value; },
                                 [](const StoreVocab& store) { return store.code; },
                                 [](const StoreDouble& store) { return saturate<int>(store.value); },
                                 [](const auto&) { return 0; }},
                      datum);
}

int Value::asVocab() const {
    if (const auto* store = std::get_if<StoreString>(&datum)) {
        return Vocab::encode(store->text);
    }
    return isDouble() ? 0 : asInt();
}

double Value::asDouble() const {
    const auto* store = std::get_if<StoreDouble>(&datum);
    return store != nullptr ? store->value : asInt();
}

ConstString Value::asString() const {
    const auto* store = std::get_if<StoreString>(&datum);
    return store != nullptr ? store->text : std::string();
}

Bottle* Value::asList() const {
    const auto* store = std::get_if<StoreList>(&datum);
    return store != nullptr ? &store->content() : nullptr;
}

const char* Value::asBlob() const {
    const auto* store = std::get_if<StoreBlob>(&datum);
    return store != nullptr ? store->bytes.data() : nullptr;
}

std::size_t Value::asBlobLength() const {
    const auto* store = std::get_if<StoreBlob>(&datum);
    return store != nullptr ? store->bytes.size() : 0;
}

int Value::getCode() const { return isList() ? CODE_LIST + BottleImpl::specialityOf(*asList()) : kindOf(datum); }

ConstString Value::toString() const {
    ConstString text;
    BottleImpl::printBare(*this, text);
    return text;
}

ConstString Value::toNestedString() const {
    ConstString text;
    BottleImpl::printNested(*this, text);
    return text;
}

Bottle Value::toBottle() const { return isList() ? *asList() : Searchable::toBottle(); }

bool Value::check(std::string_view key) const { return !findGroup(key).isNull(); }

Value& Value::find(std::string_view key) const { return isList() ? asList()->find(key) : getNullValue(); }

Bottle& Value::findGroup(std::string_view key) const {
    return isList() ? asList()->findGroup(key) : Bottle::getNullBottle();
}

bool Value::read(ConnectionReader& reader) {
    return isList() ? asList()->read(reader) : BottleImpl::readRaw(reader, *this);
}

bool Value::write(ConnectionWriter& writer) {
    return isList() ? asList()->write(writer) : BottleImpl::writeRaw(*this, writer);
}

} // namespace vorn::os
