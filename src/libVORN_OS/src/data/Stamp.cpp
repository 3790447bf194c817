#include <vorn/os/Stamp.h>

#include <vorn/os/Time.h>
#include <vorn/os/impl/Storable.h>

namespace vorn::os {

void Stamp::update() { update(Time::now()); }

void Stamp::update(double newTime) {
    count = count >= 0 && count < kMaxCount ? count + 1 : 0;
    time = newTime;
}

bool Stamp::read(ConnectionReader& reader) {
    reader.convertTextMode();
    if (reader.expectInt() != CODE_LIST || reader.expectInt() != 2 || reader.expectInt() != CODE_INT) {
        return false;
    }
    const int newCount = reader.expectInt();
    if (reader.expectInt() != CODE_DOUBLE) {
        return false;
    }
    const double newTime = reader.expectDouble();
    *this = reader.isError() ? Stamp() : Stamp(newCount, newTime);
    return !reader.isError();
}

bool Stamp::write(ConnectionWriter& writer) {
    const int beforeTime[] = {CODE_LIST, 2, CODE_INT, count, CODE_DOUBLE};
    writer.appendBlock(beforeTime, sizeof beforeTime);
    writer.appendDouble(time);
    return writer.convertTextMode() && !writer.isError();
}

} // namespace vorn::os
