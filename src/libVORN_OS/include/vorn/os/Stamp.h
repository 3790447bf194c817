#pragma once

#include <vorn/os/Portable.h>

namespace vorn::os {

/// A sequence number and a time: the envelope of streamed data. It travels as a bottle of the two. A plain value.
class Stamp : public Portable {
public:
    /// After this count the sequence starts again at 0.
    static constexpr int kMaxCount = 32767;

    Stamp() = default;
    Stamp(int count, double time) : count(count), time(time) {}

    int getCount() const { return count; }
    double getTime() const { return time; }
    /// False until the first update.
    bool isValid() const { return count >= 0; }

    /// Moves on to the next count, at the present time.
    void update();
    void update(double newTime);

    bool read(ConnectionReader& reader) override;
    bool write(ConnectionWriter& writer) override;

private:
    int count = -1;
    double time = 0;
};

} // namespace vorn::os
