// The binary form of a bottle. All integers are 32 bits, least significant byte first.
//
//   image   = list-code content           list-code = 256 + speciality
//   content = count element...            element   = [code] raw, with the code only when the speciality is 0
//   raw     = integer | double | length bytes | content

#include <vorn/os/impl/BottleImpl.h>

#include "Overloaded.h"

#include <vorn/os/ManagedBytes.h>
#include <vorn/os/impl/Announced.h>
#include <vorn/os/impl/Logger.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vorn::os::impl {
namespace {

/// The bits of a list's code that hold its speciality.
constexpr int kSpecialityMask = 15;

/// The datum as a `Store`. One that is so already keeps the memory it has.
template <typename Store>
Store& as(Storable& datum) {
    auto* const store = std::get_if<Store>(&datum);
    return store != nullptr ? *store : datum.emplace<Store>();
}

} // namespace

/// Builds an image in one block. A small one never leaves the stack.
class BottleImpl::Encoder {
public:
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void putInt(int value) { put(&value, sizeof value); }

    void putContent(const Bottle& list, int speciality) {
        putInt(list.size());
        for (const auto& element : list.elements) {
            const int code = element->isList() ? element->getCode() : kindOf(element->datum);
            if (speciality == 0) {
                putInt(code);
            } else if (code != speciality) {
                failed = true;
            }
            putRaw(*element, code);
        }
    }

    void putRaw(const Value& value, int code) {
        std::visit(Overloaded{[this](const StoreNull&) { failed = true; },
                              [this](const StoreInt& store) { putInt(store.value); },
                              [this](const StoreVocab& store) { putInt(store.code); },
                              [this](const StoreDouble& store) { put(&store.value, sizeof store.value); },
                              [this](const StoreString& store) { putSized(store.text.c_str(), store.text.size() + 1); },
                              [this](const StoreBlob& store) { putSized(store.bytes.data(), store.bytes.size()); },
                              [&](const StoreList& store) { putContent(store.content(), code & kSpecialityMask); }},
                   value.datum);
    }

    bool appendTo(ConnectionWriter& writer) const {
        if (!failed) {
            writer.appendBlock(buffer.data(), used);
        }
        return !failed && !writer.isError();
    }

private:
    void putSized(const char* data, std::size_t length) {
        putInt(static_cast<int>(length));
        put(data, length);
    }

    void put(const void* data, std::size_t length) {
        if (length > buffer.size() - used) [[unlikely]] {
            grow(length);
        }
        std::memcpy(buffer.data() + used, data, length);
        used += length;
    }

    void grow(std::size_t length) {
        ManagedBytes larger(2 * used + length + small.size());
        std::memcpy(larger.get(), buffer.data(), used);
        large = std::move(larger);
        buffer = large.bytes();
    }

    std::array<char, 2048> small;
    ManagedBytes large;
    Bytes buffer = small;
    std::size_t used = 0;
    bool failed = false;
};

/// Reads an image over a list's old elements, so that a stream of like messages allocates nothing.
/// It never trusts a count: a new element is made only when its bytes have come.
class BottleImpl::Decoder {
public:
    explicit Decoder(ConnectionReader& reader) : reader(reader) {}

    /// On failure the list holds the elements that were read before it.
    bool readContent(Bottle& list, int speciality, int depth) {
        const int count = reader.expectInt();
        int done = 0;
        if (depth <= Bottle::kMaxNesting) {
            switch (speciality) {
            case CODE_INT: done = readNumbers<StoreInt>(list, count); break;
            case CODE_VOCAB: done = readNumbers<StoreVocab>(list, count); break;
            case CODE_DOUBLE: done = readNumbers<StoreDouble>(list, count); break;
            default: done = readElements(list, count, speciality, depth);
            }
        }
        list.elements.resize(done);
        return depth <= Bottle::kMaxNesting && done == count && !reader.isError();
    }

    bool readRaw(Storable& datum, int code, int depth) {
        switch (code) {
        case CODE_INT: datum = StoreInt{reader.expectInt()}; return !reader.isError();
        case CODE_VOCAB: datum = StoreVocab{reader.expectInt()}; return !reader.isError();
        case CODE_DOUBLE: datum = StoreDouble{reader.expectDouble()}; return !reader.isError();
        case CODE_STRING: return readString(as<StoreString>(datum).text);
        case CODE_BLOB: return expectAnnounced(reader, reader.expectInt(), as<StoreBlob>(datum).bytes);
        default: break;
        }
        if ((code & CODE_LIST) == 0) {
            Logger::get().error("BottleImpl reader failed");
            return false;
        }
        return readContent(as<StoreList>(datum).content(), code & kSpecialityMask, depth + 1);
    }

private:
    static Storable& slot(Bottle& list, int index) {
        if (index == list.size()) {
            list.elements.push_back(std::make_unique<Value>(StoreNull{}));
        }
        return list.elements[index]->datum;
    }

    /// Gives how many were read.
    int readElements(Bottle& list, int count, int speciality, int depth) {
        int done = 0;
        while (done < count) {
            const int code = speciality != 0 ? speciality : reader.expectInt();
            if (reader.isError() || !readRaw(slot(list, done), code, depth)) {
                break;
            }
            ++done;
        }
        return done;
    }

    /// As `readElements` for numbers of one kind, which lie back to back and are read many at a time.
    /// Kept out of line so that its buffer is not on the stack once per level of nesting.
    template <typename Store>
    [[gnu::noinline]] int readNumbers(Bottle& list, int count) {
        constexpr int kBatch = 128;
        std::array<char, kBatch * sizeof(Store)> bytes;
        int done = 0;
        while (done < count) {
            const int batch = std::min(count - done, kBatch);
            if (!reader.expectBlock(bytes.data(), batch * std::ptrdiff_t{sizeof(Store)})) {
                break;
            }
            list.elements.reserve(std::min(count, kBatch));
            for (int i = 0; i < batch; ++i) {
                void* const store = &as<Store>(slot(list, done++));
                std::memcpy(store, &bytes[i * sizeof(Store)], sizeof(Store));
            }
        }
        return done;
    }

    bool readString(std::string& text) {
        const bool ok = expectAnnounced(reader, reader.expectInt(), text);
        text.resize(ok ? beforeNul(text).size() : 0);
        return ok;
    }

    ConnectionReader& reader;
};

int BottleImpl::specialityOf(const Bottle& list) {
    const int code = kindOf(list.get(0).datum);
    const auto hasCode = [code](const auto& element) { return kindOf(element->datum) == code; };
    return code != CODE_NULL && code != CODE_LIST && std::ranges::all_of(list.elements, hasCode) ? code : 0;
}

bool BottleImpl::readImage(ConnectionReader& reader, Bottle& list) {
    const int speciality = list.nested ? list.speciality : reader.expectInt() & kSpecialityMask;
    return Decoder(reader).readContent(list, speciality, 0);
}

bool BottleImpl::writeImage(const Bottle& list, ConnectionWriter& writer) {
    Encoder encoder;
    const int speciality = list.nested ? list.speciality : specialityOf(list);
    if (!list.nested) {
        encoder.putInt(CODE_LIST + speciality);
    }
    encoder.putContent(list, speciality);
    return encoder.appendTo(writer);
}

bool BottleImpl::readRaw(ConnectionReader& reader, Value& value) {
    return !value.holds<StoreNull>() && Decoder(reader).readRaw(value.datum, value.getCode(), 0);
}

bool BottleImpl::writeRaw(const Value& value, ConnectionWriter& writer) {
    Encoder encoder;
    encoder.putRaw(value, value.getCode());
    return encoder.appendTo(writer);
}

} // namespace vorn::os::impl
