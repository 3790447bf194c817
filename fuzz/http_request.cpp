// A browser's request, to a port that repeats every command: whatever is in the request also comes back as output.

#include "support/EndingStream.h"
#include "support/Fuzz.h"

#include <vorn/os/Network.h>
#include <vorn/os/impl/Protocol.h>

#include <algorithm>

using namespace vorn::os;
using namespace vorn::os::impl;

namespace {

/// The page's own tags, without the values of their attributes.
constexpr std::string_view kOwnTags[] = {
    "html",
    "body bgcolor='#ffffcc'",
    "h1",
    "/h1",
    "p",
    "/p",
    "a href=",
    "/a",
    "/A",
    "pre",
    "/form",
    "form method= action=",
    "form method=post",
    "input type=text name=data value=",
    "input type=submit value=",
    "input type=hidden name=data value=",
};

// Accepts a tag whose quoted values have been removed. A text field may carry any unquoted name,
// so its blanks and equals signs are counted: "input type=text name=x size=5 value=" has four of
// each, and a name that smuggled in another attribute would add to them.
bool isOwnTag(std::string_view tag) {
    constexpr std::string_view kField = "input type=text name=";
    if (tag.starts_with(kField) && tag.ends_with(" size=5 value=")) {
        return std::ranges::count(tag, ' ') == 4 && std::ranges::count(tag, '=') == 4;
    }
    return std::ranges::find(kOwnTags, tag) != std::end(kOwnTags);
}

/// Reads the page as a browser would.
void checkTags(std::string_view page) {
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at)) {
        std::string tag;
        bool quoted = false;
        // Leaves out what stands between double quotes, so that <a href="/x"> becomes "a href=".
        // Single quotes are kept as ordinary characters. A page that ends inside a tag or a quoted
        // value makes at() throw, which counts as a failure too.
        for (++at; quoted || page.at(at) != '>'; ++at) {
            if (page.at(at) == '"') {
                quoted = !quoted;
            } else if (!quoted) {
                tag += page[at];
            }
        }
        require(isOwnTag(tag));
    }
}

} // namespace

void fuzzOne(std::string_view input) {
    if (!input.starts_with("GET /") && !input.starts_with("POST /")) {
        return;
    }
    Logger::get().setVerbosity(-1);
    Network::setLocalMode(true);
    StringInputStream page;
    Protocol connection(std::make_unique<EndingStream>(input, &page));
    // The second half of the request doubles as the port's name, so that arbitrary text reaches
    // the page by that way as well.
    if (connection.open(input.substr(input.size() / 2))) {
        while (connection.checkStreams()) {
            connection.getOutputStream().writeLine(connection.beginRead().expectText('\n'));
        }
        connection.getOutputStream().write(input);
    }
    // Closing comes before the check, so that anything written while closing is examined too.
    connection.close();
    checkTags(page.toString());
}
