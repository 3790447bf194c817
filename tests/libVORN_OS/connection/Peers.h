#pragma once

#include "support/PlainSocket.h"
#include "support/Wire.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/BufferedConnectionWriter.h>
#include <vorn/os/impl/Carriers.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vorn::test {

inline std::string framed(int number) { return "VO" + ints({number}) + "RN"; }

inline std::string senderName(const std::string& name) {
    return ints({static_cast<int>(name.size()) + 1}) + name + '\0';
}

inline std::string indexOf(std::initializer_list<int> lengths, std::initializer_list<int> replySizes = {0}) {
    return framed(10) + static_cast<char>(lengths.size()) + static_cast<char>(replySizes.size()) +
           std::string(8, '\xFF') + ints(lengths) + ints(replySizes);
}

/// A binary message of one block.
inline std::string indexed(const std::string& content) { return indexOf({static_cast<int>(content.size())}) + content; }

inline std::string imageOf(std::string_view text) {
    os::Bottle bottle(text);
    return bytesOf(bottle);
}

/// Our sending side, connected to a plain socket.
struct Sender {
    /// Goes through the handshake, and keeps the bytes from `peer`.
    void open(const std::string& carrier) {
        const bool text = carrier.starts_with("text");
        peer.send(text ? "Welcome /a\r\n" : framed(10002));
        ASSERT_TRUE(protocol->open({"/a", "/b", carrier}));
        peer.receiveThrough(text ? std::string("\r\n") : senderName("/a"));
    }

    bool write(std::string_view text, os::PortReader* replyHandler = nullptr) const {
        os::impl::BufferedConnectionWriter message(protocol->isTextMode());
        os::Bottle(text).write(message);
        if (replyHandler != nullptr) {
            message.setReplyHandler(*replyHandler);
        }
        return protocol->write(message);
    }

    PlainListener listener;
    std::unique_ptr<os::impl::OutputProtocol> protocol = os::impl::Carriers::connect(listener.getAddress());
    PlainSocket peer = listener.accept();
};

/// Our receiving side, to which a plain socket has connected.
struct Receiver {
    static constexpr int kPort = 10002;

    /// Goes through the handshake of "tcp", and keeps the bytes from `peer`.
    void open() {
        peer.send(framed(7908) + senderName("/a"));
        ASSERT_TRUE(protocol->open("/b"));
        peer.receive(8);
    }

    /// The text of the next message, which is a `Bottle`.
    std::string read(const char* reply = nullptr) const {
        os::ConnectionReader& reader = protocol->beginRead();
        os::Bottle message;
        const bool good = message.read(reader);
        if (reply != nullptr) {
            os::Bottle(reply).write(*reader.getWriter());
        }
        protocol->endRead();
        return good ? std::string(message.toString()) : "unreadable";
    }

    /// Closes the connection, and gives what the peer has still to receive.
    std::string finish() const {
        protocol->close();
        return peer.receiveAll();
    }

    std::unique_ptr<os::impl::Face> face = os::impl::Carriers::listen({"127.0.0.1", kPort});
    PlainSocket peer = PlainSocket::connectTo(kPort);
    std::unique_ptr<os::impl::InputProtocol> protocol = face->read();
};

} // namespace vorn::test
