#pragma once

#include <vorn/os/TypedReader.h>
#include <vorn/os/impl/Logger.h>

namespace vorn::os {

/// Receives the objects of a `TypedReader`, on that reader's callback thread. Override one of the two.
template <typename T>
class TypedReaderCallback {
public:
    virtual ~TypedReaderCallback() = default;

    virtual void onRead(T& datum, const TypedReader<T>& /*reader*/) { onRead(datum); }
    virtual void onRead(T& /*datum*/) { impl::Logger::get().error("Missing or incorrectly typed onRead function"); }
};

} // namespace vorn::os
