#include <vorn/sim/Frame.h>

#include <iomanip>
#include <sstream>

namespace vorn::sim {

std::string Frame::toString() const {
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setfill('0') << std::setw(3) << id << '#';
    for (const int byte : data) {
        text << std::setw(2) << byte;
    }
    return text.str();
}

std::ostream& operator<<(std::ostream& stream, const Frame& frame) { return stream << frame.toString(); }

} // namespace vorn::sim
