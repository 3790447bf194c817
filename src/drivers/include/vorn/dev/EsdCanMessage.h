#pragma once

#include <vorn/dev/CanMessage.h>
#include <vorn/dev/impl/CanAccess.h>

namespace vorn::dev {

/// A frame of `EsdCan`: a view of one `CMSG`. It has none until `setBuffer`.
class EsdCanMessage : public CanMessage {
public:
    EsdCanMessage() = default;
    EsdCanMessage(const EsdCanMessage&) = delete;
    EsdCanMessage& operator=(const EsdCanMessage&) = delete;

    /// A frame of another kind of device is not copied.
    CanMessage& operator=(const CanMessage& other) override {
        if (const auto* source = dynamic_cast<const EsdCanMessage*>(&other)) {
            *record = *source->record;
        }
        return *this;
    }

    unsigned int getId() const override { return static_cast<unsigned int>(record->id); }
    unsigned char getLen() const override { return record->len; }
    void setLen(unsigned char length) override { record->len = length; }
    void setId(unsigned int id) override { record->id = static_cast<std::int32_t>(id); }
    const unsigned char* getData() const override { return record->data; }
    unsigned char* getData() override { return record->data; }

    const unsigned char* getPointer() const override { return reinterpret_cast<const unsigned char*>(record); }
    unsigned char* getPointer() override { return reinterpret_cast<unsigned char*>(record); }
    /// Null changes nothing.
    void setBuffer(unsigned char* newRecord) override {
        if (newRecord != nullptr) {
            record = reinterpret_cast<can::CMSG*>(newRecord);
        }
    }

private:
    can::CMSG* record = nullptr;
};

} // namespace vorn::dev
