/*
 * Turns a browser's query into text commands and a port's replies into HTML. The page is made in
 * pieces that must be sent in order: head leaves a form open, form completes it and opens the
 * preformatted block, and render supplies the lines inside. Forms that render makes for commands
 * post their fields back as a query, where parseRequest puts the values into the command. Nothing
 * is shared between calls.
 */
#include "HttpPage.h"

#include <vorn/os/Property.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>

namespace vorn::os::impl::HttpPage {
namespace {

constexpr std::size_t kNameColumnWidth = 30;
constexpr std::string_view kVariableCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

enum class Place { text, quotedAttribute };

// Leaves single quotes alone, so an attribute that holds the result must be in double quotes.
std::string escape(std::string_view text, Place place) {
    std::string html;
    for (const char character : text) {
        switch (character) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += place == Place::text ? "\"" : "&quot;"; break;
        default: html += character; break;
        }
    }
    return html;
}

// The host is already escaped for an attribute, so callers insert the result as it is.
std::string urlOf(const Address& address) {
    return concat("http://", escape(address.getName(), Place::quotedAttribute), ':', address.getPort());
}

/// The name of the variable whose dollar sign is at this position.
std::string_view variableAt(std::string_view text, std::size_t dollar) {
    const std::string_view rest = text.substr(dollar + 1);
    return rest.substr(0, rest.find_first_not_of(kVariableCharacters));
}

// Inserted values are not searched again, because the text moves on past each name. With a=$b,
// "set $a" becomes "set $b" and stays so.
std::string substitute(std::string_view text, const Property& fields) {
    std::string result;
    for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos; dollar = text.find('$')) {
        const std::string_view name = variableAt(text, dollar);
        result += concat(text.substr(0, dollar), fields.find(name).asString());
        text.remove_prefix(dollar + 1 + name.size());
    }
    return concat(result, text);
}

std::string linkTo(const Address& port) {
    const std::string& name = port.getRegName();
    // Only tcp ports are linked, and those with "/quit" in their name are left out; the empty
    // result makes the line vanish from the page.
    if (port.getCarrierName() != "tcp" || name.find("/quit") != std::string::npos) {
        return {};
    }
    // Limiting the length to the column width keeps the unsigned difference from wrapping. A name
    // of 4 characters gets 26 blanks, one of 35 gets none.
    const std::string padding(kNameColumnWidth - std::min(name.size(), kNameColumnWidth), ' ');
    return concat("<a href=\"", urlOf(port), "\">", escape(name, Place::text), "</A> ", padding, '(',
                  escape(port.toString(), Place::text), ")\n");
}

// The command must not be empty, which render's test of its first characters ensures. That first
// character, a quote or a plus sign, becomes a blank. The line "[set] $x" with its quotes gives a
// hidden field holding the command and one input named x.
std::string formFor(std::string command) {
    command.front() = ' ';
    std::ranges::replace(command, '"', ' ');
    const std::string shown = escape(command, Place::quotedAttribute);
    std::string html = concat("<p><form method=post><input type=hidden name=data value=\"", shown, "\">", shown);
    for (std::size_t dollar = command.find('$'); dollar != std::string::npos; dollar = command.find('$', dollar + 1)) {
        if (const std::string_view name = variableAt(command, dollar); !name.empty()) {
            // The name consists of letters, digits and underscores only, so it needs no escaping.
            html += concat("\n    ", name, " <input type=text name=", name, " size=5 value=\"\">");
        }
    }
    return html + "<input type=submit value=\"go\"></form></p>\n";
}

} // namespace

Request parseRequest(std::string_view query) {
    Property fields;
    fields.fromQueryString(query);
    Request request{std::string(query), {}};
    // "cmd" wins over "data"; with neither, the whole query is the command, and an empty one
    // becomes "*".
    if (fields.check("cmd")) {
        request.commands = fields.find("cmd").asString();
    } else if (fields.check("data")) {
        request.data = substitute(fields.find("data").asString(), fields);
        request.commands = "d\n" + request.data;
    }
    if (request.commands.empty()) {
        request.commands = "*";
    }
    // Commas separate commands: "cmd=a,b" gives two lines. The copy in request.data keeps its
    // commas for the form.
    std::ranges::replace(request.commands, ',', '\n');
    std::ranges::replace(request.commands, '+', ' ');
    return request;
}

std::string head(std::string_view portName, const Address& nameServer, const Address& self) {
    const auto link = [](const Address& port, std::string_view path, std::string_view label) {
        return concat("(<a href=\"", urlOf(port), path, "\">", label, "</a>)&nbsp;&nbsp;\n");
    };
    // No length is announced, so the browser takes the page to last until the connection closes.
    return concat("HTTP/1.1 200 OK\nContent-Type: text/html\n\n<html><body bgcolor='#ffffcc'><h1>vorn port ",
                  escape(portName, Place::text), "</h1>\n<p>", link(nameServer, "/data=list", "All ports"),
                  link(self, "/", "connections"), link(self, "/data=help", "help"), link(self, "/r", "read"),
                  "</p>\n<p>\n<form method=\"post\" action=\"", urlOf(self), "\">");
}

std::string form(std::string_view data) {
    return concat("<input type=text name=data value=\"", escape(data, Place::quotedAttribute),
                  "\"><input type=submit value=\"send data\"></form></p>\n<pre>\n");
}

std::string render(std::string_view line) {
    // Registrations are tried first, so a line with a valid address gets no other treatment.
    if (const Address port = NameClient::extractAddress(line); port.isValid()) {
        return linkTo(port);
    }
    if (line.starts_with("\"[") || line.starts_with('+')) {
        return formFor(std::string(line));
    }
    return escape(line, Place::text) + '\n';
}

} // namespace vorn::os::impl::HttpPage
