/*
 * Makes a browser's request look like a text connection: read supplies the commands prepared from
 * the query, and write turns the replies into HTML for the browser. Replies are gathered into
 * lines, since a block may end anywhere. The constructor only prepares the form; begin must send
 * it.
 */
#include <vorn/os/impl/HttpTwoWayStream.h>

#include "HttpPage.h"

#include <utility>

namespace vorn::os::impl {

HttpTwoWayStream::HttpTwoWayStream(std::unique_ptr<TwoWayStream> browser, std::string_view query)
    : delegate(std::move(browser)) {
    const HttpPage::Request request = HttpPage::parseRequest(query);
    commands.reset(request.commands + "\nq\nq\nq\n");
    readMode = request.commands.starts_with('r');
    html = HttpPage::form(request.data) + (readMode ? "Reading data from port...\n" : "");
}

void HttpTwoWayStream::begin() { send(); }

std::ptrdiff_t HttpTwoWayStream::read(Bytes block) {
    const std::ptrdiff_t count = commands.read(block);
    // Unfinished data may swallow every "q". The connection must end all the same.
    if (count == 0 && !block.empty()) {
        exhausted = true;
    }
    return count;
}

void HttpTwoWayStream::write(std::string_view block) {
    for (const char character : block) {
        apply(character);
    }
    send();
}

void HttpTwoWayStream::close() {
    // Ends a line still waiting for its newline, which would otherwise never be shown.
    write("\n\n");
    delegate->close();
}

void HttpTwoWayStream::apply(char character) {
    if (character == '\n') {
        const std::string rendered = HttpPage::render(line);
        if (dataSeen || !readMode) {
            html += rendered;
        }
        // Set after the decision above, so it concerns the following line. When reading, "d", "1
        // 2", "ok" shows only "1 2".
        dataSeen = rendered.starts_with('d') || rendered.starts_with('D');
        line.clear();
    } else if (character != '\r') {
        line += character;
    }
}

void HttpTwoWayStream::send() {
    if (!html.empty()) {
        delegate->getOutputStream().write(html);
        delegate->getOutputStream().flush();
        html.clear();
    }
}

} // namespace vorn::os::impl
