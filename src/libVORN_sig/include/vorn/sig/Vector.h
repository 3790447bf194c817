#pragma once

#include <vorn/os/Portable.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace vorn::sig {

/// A resizable array that travels as a bottle of its elements. An empty one can be sent, but is refused when read.
/// Threads may read and send it side by side while nobody changes it. Only `double` has a wire form.
template <typename T>
class VectorOf : public os::Portable {
public:
    VectorOf() = default;
    /// That many zeros.
    explicit VectorOf(std::size_t size) : elements(size) {}
    VectorOf(std::initializer_list<T> values) : elements(values) {}

    std::size_t size() const { return elements.size(); }
    /// Keeps the elements that fit. New ones are zero.
    void resize(std::size_t size) { elements.resize(size); }

    T& operator[](std::size_t index) { return elements[index]; }
    const T& operator[](std::size_t index) const { return elements[index]; }
    T* data() { return elements.data(); }
    const T* data() const { return elements.data(); }
    auto begin() { return elements.begin(); }
    auto begin() const { return elements.begin(); }
    auto end() { return elements.end(); }
    auto end() const { return elements.end(); }

    std::size_t getElementSize() const { return sizeof(T); }
    std::size_t getElementCount() const { return size(); }
    const char* getRawData() const { return reinterpret_cast<const char*>(data()); }

    bool read(os::ConnectionReader& reader) override;
    /// The elements are not copied: they must stay as they are until the message has been sent.
    bool write(os::ConnectionWriter& writer) override;

private:
    std::vector<T> elements;
};

template <>
bool VectorOf<double>::read(os::ConnectionReader& reader);
template <>
bool VectorOf<double>::write(os::ConnectionWriter& writer);

/// The array of doubles that devices exchange: joint positions, sensor channels.
class Vector : public VectorOf<double> {
public:
    /// The storage as numeric code wants it: a strided array in a block that the vector owns.
    struct PlainView {
        std::size_t size;
        std::size_t stride;
        double* data;
        struct {
            std::size_t size;
            double* data;
        } block;
        int owner;
    };

    using VectorOf::VectorOf;

    void setSize(std::size_t size) { resize(size); }

    /// Good until the vector is next resized, assigned or read.
    PlainView getPlainView() { return {size(), 1, data(), {size(), data()}, 1}; }

    /// The elements are copied into the message, so the vector may be a temporary that is gone before it is sent.
    bool write(os::ConnectionWriter& writer) override;
};

} // namespace vorn::sig
