#include <vorn/os/impl/HttpCarrier.h>

#include "HttpPage.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/HttpTwoWayStream.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NetType.h>

#include <cstdio>
#include <optional>

namespace vorn::os::impl {
namespace {

/// Reads the header lines. Gives the announced length of the body when that is a form's data.
std::optional<int> expectHeaderLines(InputStream& browser) {
    bool formData = false;
    int contentLength = 0;
    for (std::string line = NetType::readLine(browser); !line.empty(); line = NetType::readLine(browser)) {
        const Bottle words(line);
        const std::string field = words.get(0).asString();
        if (field == "Content-Length:") {
            contentLength = words.get(1).asInt();
        } else if (field == "Content-Type:" && words.get(1).asString() == "application/x-www-form-urlencoded") {
            formData = true;
        }
    }
    return formData ? std::optional(contentLength) : std::nullopt;
}

/// Takes memory only for the bytes that really arrive.
std::string expectBody(InputStream& browser, int length) {
    std::string body;
    while (std::ssize(body) < length) {
        const int byte = browser.read();
        if (byte < 0) {
            break;
        }
        body += static_cast<char>(byte);
    }
    return std::string(beforeNul(body));
}

} // namespace

bool HttpCarrier::checkHeader(std::string_view header) const {
    return header.size() == StandardHeader::kLength && (header.starts_with("GET /") || header.starts_with("POST /"));
}

void HttpCarrier::setParameters(std::string_view header) { urlStart = header.substr(header.find('/') + 1); }

bool HttpCarrier::sendHeader(Protocol& proto) {
    std::puts("not yet meant to work");
    proto.sendCarrierHeader();
    return true;
}

bool HttpCarrier::expectReplyToHeader(Protocol& proto) {
    NetType::readLine(proto.getInputStream());
    return true;
}

bool HttpCarrier::expectSenderSpecifier(Protocol& proto) {
    proto.setRoute(proto.getRoute().addFromName("web"));
    InputStream& browser = proto.getInputStream();
    const std::string target = urlStart + NetType::readLine(browser);
    const std::optional<int> formLength = expectHeaderLines(browser);
    input = formLength ? expectBody(browser, *formLength) : target.substr(0, target.find(' '));
    return proto.send(HttpPage::head(proto.getRoute().getToName(), NameClient::getNameClient().getAddress(),
                                     proto.getStreams().getLocalAddress()));
}

bool HttpCarrier::respondToHeader(Protocol& proto) {
    auto page = std::make_unique<HttpTwoWayStream>(proto.giveStream(), input);
    HttpTwoWayStream& held = *page;
    proto.takeStream(std::move(page));
    held.begin();
    return true;
}

} // namespace vorn::os::impl
