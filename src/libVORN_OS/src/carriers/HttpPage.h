#pragma once

#include <vorn/os/impl/Address.h>

#include <string>
#include <string_view>

/// The texts of a port's web page, in the order in which they appear. Whatever comes from a request, a port or the name
/// server is escaped here. Any thread may call these.
namespace vorn::os::impl::HttpPage {

/// What a browser asks of a port.
struct Request {
    /// Text commands, a line each.
    std::string commands;
    /// The data among them, for the form to show again.
    std::string data;
};

/// Understands "cmd=...", "data=..." with `$name` standing for other fields of the query, and bare commands.
Request parseRequest(std::string_view query);

/// The HTTP header, the title, the links and the opening of the form.
std::string head(std::string_view portName, const Address& nameServer, const Address& self);
/// The rest of the form, and the opening of the port's output.
std::string form(std::string_view data);
/// One line of the port's output. A registration becomes a link or nothing, and a command's description a form.
std::string render(std::string_view line);

} // namespace vorn::os::impl::HttpPage
