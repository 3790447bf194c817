#pragma once

#include <vorn/os/impl/TcpCarrier.h>

#include <optional>

namespace vorn::os::impl {

/// Lets a port answer a web browser: the request becomes text commands, and what the port says becomes a page.
/// It only receives.
class HttpCarrier final : public TcpCarrier {
public:
    HttpCarrier() : TcpCarrier(false) {}

    std::unique_ptr<Carrier> create() const override { return std::make_unique<HttpCarrier>(); }
    std::string_view getName() const override { return "http"; }
    std::string getHeader() const override { return "GET / HT"; }
    bool checkHeader(std::string_view header) const override;
    void setParameters(std::string_view header) override;
    bool isTextMode() const override { return true; }
    bool supportReply() const override { return false; }

    bool sendHeader(Protocol& proto) override;
    bool expectReplyToHeader(Protocol& proto) override;
    bool sendIndex(Protocol& /*proto*/) override { return true; }

    bool expectSenderSpecifier(Protocol& proto) override;
    bool respondToHeader(Protocol& proto) override;
    bool expectIndex(Protocol& /*proto*/) override { return true; }

private:
    /// What the connection's header held of the request line, after the first slash.
    std::string urlStart;
    /// The form's data, or else the URL.
    std::string input;
    /// The length of the form that the request announced, which is yet to be read.
    std::optional<int> formLength;
};

} // namespace vorn::os::impl
