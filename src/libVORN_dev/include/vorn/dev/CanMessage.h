#pragma once

namespace vorn::dev {

/// One CAN frame: an 11-bit identifier and up to 8 bytes. It is a view of a record in the CAN device's own layout,
/// which it does not own.
class CanMessage {
public:
    static constexpr unsigned char kMaxLength = 8;

    virtual ~CanMessage() = default;

    /// Copies the identifier, the length and all 8 bytes of a frame that the same kind of device made.
    virtual CanMessage& operator=(const CanMessage& other) = 0;

    virtual unsigned int getId() const = 0;
    virtual unsigned char getLen() const = 0;
    virtual void setLen(unsigned char length) = 0;
    virtual void setId(unsigned int id) = 0;
    virtual const unsigned char* getData() const = 0;
    virtual unsigned char* getData() = 0;

    /// The device's record.
    virtual const unsigned char* getPointer() const = 0;
    virtual unsigned char* getPointer() = 0;
    /// Makes this a view of another record.
    virtual void setBuffer(unsigned char* record) = 0;
};

} // namespace vorn::dev
