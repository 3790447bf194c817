#include <vorn/os/impl/PortName.h>

#include <vorn/os/impl/Text.h>

namespace vorn::os::impl {
namespace {

constexpr std::string_view kSeparator = ":/";

} // namespace

Address PortName::toAddress() const {
    std::string_view name = carrier();
    if (name.empty()) {
        return {"", -1, "", text};
    }
    const std::string regName = text.substr(name.size() + kSeparator.size());
    // The command that asks for a connection starts with a slash, whatever follows.
    if (name.size() > 1 && name.starts_with('/')) {
        name.remove_prefix(1);
    }
    return {"", -1, std::string(name), regName};
}

std::optional<std::string> PortName::getCarrierModifier(std::string_view modifier) const {
    const std::string marker = concat('+', modifier, '.');
    const std::size_t position = carrier().find(marker);
    if (position == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = carrier().substr(position + marker.size());
    return std::string(rest.substr(0, rest.find('+')));
}

std::string_view PortName::carrier() const {
    const std::size_t end = text.find(kSeparator);
    return end == std::string::npos ? std::string_view() : std::string_view(text).substr(0, end);
}

} // namespace vorn::os::impl
