#include <vorn/sim/Frame.h>

#include <charconv>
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

std::optional<Frame> Frame::fromString(std::string_view text) {
    const auto hex = [](std::string_view digits, auto& value) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    };
    const std::size_t mark = text.find('#');
    Frame frame;
    if (mark == std::string_view::npos || mark > 3 || !hex(text.substr(0, mark), frame.id) || frame.id > 0x7FF) {
        return std::nullopt;
    }
    const std::string_view bytes = text.substr(mark + 1);
    if (bytes.size() % 2 != 0 || bytes.size() > 16) {
        return std::nullopt;
    }
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        if (!hex(bytes.substr(at, 2), frame.data.emplace_back())) {
            return std::nullopt;
        }
    }
    return frame;
}

std::ostream& operator<<(std::ostream& stream, const Frame& frame) { return stream << frame.toString(); }

} // namespace vorn::sim
