#include <vorn/os/impl/HttpCarrier.h>

#include "HttpPage.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/AnswerLines.h>
#include <vorn/os/impl/HttpTwoWayStream.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/PeerLimits.h>

#include <cstdio>
#include <optional>
#include <utility>

namespace vorn::os::impl {
namespace {

/// What the head of a request says of its body.
struct RequestHead {
    bool formData = false;
    int contentLength = 0;
};

/// One line of the request's head. None when the browser leaves first, or sends a line that never ends.
std::optional<std::string> expectLine(Protocol& proto) {
    NetType::LineEnd end{};
    std::string line = NetType::readLine(proto.getInputStream(), peer::kMaxProtocolLine, end);
    if (end == NetType::LineEnd::tooLong) {
        NetType::dropOversized(proto.getInputStream(), proto.getStreams().getRemoteAddress().toString(),
                               "a line of its request", peer::kMaxProtocolLine);
    }
    return end == NetType::LineEnd::complete ? std::optional(std::move(line)) : std::nullopt;
}

/// Reads the header lines, up to the empty one. None when the head does not end.
std::optional<RequestHead> expectHeaderLines(Protocol& proto) {
    RequestHead head;
    for (std::optional<std::string> line = expectLine(proto); line; line = expectLine(proto)) {
        if (line->empty()) {
            return head;
        }
        const Bottle words(*line);
        const std::string field = words.get(0).asString();
        if (field == "Content-Length:") {
            head.contentLength = words.get(1).asInt();
        } else if (field == "Content-Type:" && words.get(1).asString() == "application/x-www-form-urlencoded") {
            head.formData = true;
        }
    }
    return std::nullopt;
}

/// Takes memory only for the bytes that really arrive. A browser that leaves early has sent all there is; one that
/// stalls is cut off, and gives none.
std::optional<std::string> expectBody(Protocol& proto, int length) {
    InputStream& browser = proto.getInputStream();
    std::string body;
    bool arriving = true;
    while (arriving && std::ssize(body) < length) {
        const bool inTime = proto.beforeDeadline(peer::kFormStretchDeadline, [&] {
            for (std::size_t taken = 0; arriving && taken < peer::kFormStretch && std::ssize(body) < length; ++taken) {
                const int byte = browser.read();
                arriving = byte >= 0;
                if (arriving) {
                    body += static_cast<char>(byte);
                }
            }
            return true;
        });
        if (!inTime) {
            Logger::get().error("Dropped the connection from ", proto.getStreams().getRemoteAddress().describe(),
                                ": the form it posted came slower than ", peer::kFormStretch, " bytes in ",
                                peer::kFormStretchDeadline.count(), " s");
            return std::nullopt;
        }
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
    // The line itself is not looked at, but one that went past its bound has cost the connection.
    AnswerLines firstLine(proto.getInputStream(), proto.getRoute().getToName(), proto.getStreams().getRemoteAddress(),
                          "its first line", peer::kMaxProtocolLine);
    firstLine.next();
    return !firstLine.overflowed();
}

bool HttpCarrier::expectSenderSpecifier(Protocol& proto) {
    proto.setRoute(proto.getRoute().addFromName("web"));
    InputStream& browser = proto.getInputStream();
    browser.keepWritableAtEnd();
    const std::optional<std::string> requestLine = expectLine(proto);
    const std::optional<RequestHead> head = requestLine ? expectHeaderLines(proto) : std::nullopt;
    if (!head) {
        return false;
    }
    if (!head->formData) {
        const std::string target = urlStart + *requestLine;
        input = target.substr(0, target.find(' '));
    } else if (std::cmp_less_equal(head->contentLength, peer::kMaxFormBody)) {
        formLength = head->contentLength;
    } else {
        NetType::dropOversized(browser, proto.getStreams().getRemoteAddress().toString(), "the form it announced",
                               peer::kMaxFormBody);
        return false;
    }
    return true;
}

bool HttpCarrier::respondToHeader(Protocol& proto) {
    // The form is read here, past the deadline of the request's head, with a deadline between two reads of its own.
    if (formLength) {
        std::optional<std::string> body = expectBody(proto, *formLength);
        if (!body) {
            return false;
        }
        input = std::move(*body);
    }
    if (!proto.send(HttpPage::head(proto.getRoute().getToName(), NameClient::getNameClient().getAddress(),
                                   proto.getStreams().getLocalAddress()))) {
        return false;
    }
    auto page = std::make_unique<HttpTwoWayStream>(proto.giveStream(), input);
    HttpTwoWayStream& held = *page;
    proto.takeStream(std::move(page));
    held.begin();
    return true;
}

} // namespace vorn::os::impl
