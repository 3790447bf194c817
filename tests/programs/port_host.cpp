// The far end of tests that need ports in other processes, or on other hosts.
//
//   port_host names IP PORT-NUMBER       a name server for the host with that address, also found by multicast
//   port_host receive NAME [PORT-NUMBER]  a port that says what it is sent; with a number it needs no name server
//   port_host send NAME TARGET CARRIER LENGTH...
//                                         a port that connects, sends a message of each length once it is given a
//                                         line, and closes on end of input
//   port_host flood NAME PORT-NUMBER TARGET TARGET-PORT-NUMBER CARRIER
//                                         a port that needs no name server and sends long messages for ever
//
// Messages are a bottle of one string, whose bytes follow from its length, so that the receiver can tell whether it
// arrived intact: it prints "NAME got LENGTH intact", or "damaged".

#include <vorn/os/Bottle.h>
#include <vorn/os/Network.h>
#include <vorn/os/Port.h>
#include <vorn/os/impl/FallbackNameServer.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameServer.h>
#include <vorn/os/impl/SocketAcceptor.h>
#include <vorn/os/impl/SocketTwoWayStream.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vorn::os;

std::string payload(std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t index = 0; index < length; ++index) {
        text[index] = static_cast<char>('a' + (index * 31 + length) % 26);
    }
    return text;
}

void say(const std::string& line) { std::cout << line << std::endl; }

/// Answers each request line with the registry's reply, on a thread for each connection, and hangs up on anything
/// else.
int serveNames(const std::string& ip, int portNumber) {
    impl::NameServer registry;
    registry.registerName("/root", {ip, portNumber});
    impl::FallbackNameServer fallback(registry);
    impl::SocketAcceptor acceptor;
    if (!fallback.start() || !acceptor.open(portNumber)) {
        return 1;
    }
    say("ready");
    std::vector<std::jthread> clients;
    while (true) {
        auto client = std::make_unique<impl::SocketTwoWayStream>();
        if (client->open(acceptor) < 0) {
            return 1;
        }
        clients.emplace_back([&registry, client = std::move(client)] {
            std::string line;
            for (int byte = client->read(); byte >= 0; byte = client->read()) {
                if (byte == '\r') {
                    continue;
                }
                if (byte != '\n') {
                    line += static_cast<char>(byte);
                    continue;
                }
                // Ports also announce themselves to the server's own port, which this one does not have.
                if (!line.starts_with("NAME_SERVER ")) {
                    return;
                }
                client->write(impl::NameServer::ensureTerminated(registry.apply(line, client->getRemoteAddress())) +
                              "\r\n");
                line.clear();
            }
        });
    }
}

int receive(const std::string& name, int portNumber) {
    Port port;
    const bool opened =
        portNumber > 0 ? port.open(Contact::byName(name).addSocket("tcp", "127.0.0.1", portNumber)) : port.open(name);
    if (!opened) {
        return 1;
    }
    say("ready");
    while (true) {
        Bottle message;
        if (port.read(message)) {
            const std::string text = message.get(0).asString();
            say(name + " got " + std::to_string(text.size()) + (text == payload(text.size()) ? " intact" : " damaged"));
        }
    }
}

int send(const std::string& name, const std::string& target, const std::string& carrier,
         const std::vector<std::size_t>& lengths) {
    Port port;
    if (!port.open(name) || !port.addOutput(target, carrier)) {
        return 1;
    }
    say("connected");
    std::string line;
    std::getline(std::cin, line);
    for (const std::size_t length : lengths) {
        Bottle message;
        message.addString(payload(length));
        if (!port.write(message)) {
            return 1;
        }
    }
    say("sent");
    while (std::getline(std::cin, line)) {
    }
    port.close();
    return 0;
}

int flood(const std::string& name, int portNumber, const std::string& target, int targetPort,
          const std::string& carrier) {
    impl::NameClient::getNameClient().registerName(target, {"127.0.0.1", targetPort});
    Port port;
    if (!port.open(Contact::byName(name).addSocket("tcp", "127.0.0.1", portNumber)) ||
        !port.addOutput(target, carrier)) {
        return 1;
    }
    say("ready");
    Bottle message;
    message.addString(payload(200'000));
    while (true) {
        port.write(message);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    impl::NameClient& names = impl::NameClient::getNameClient();
    names.enableScan();
    if (words.size() == 3 && words[0] == "names") {
        return serveNames(words[1], std::stoi(words[2]));
    }
    if ((words.size() == 2 || words.size() == 3) && words[0] == "receive") {
        Network::setLocalMode(words.size() == 3);
        return receive(words[1], words.size() == 3 ? std::stoi(words[2]) : 0);
    }
    if (words.size() >= 5 && words[0] == "send") {
        std::vector<std::size_t> lengths;
        for (std::size_t index = 4; index < words.size(); ++index) {
            lengths.push_back(std::stoul(words[index]));
        }
        return send(words[1], words[2], words[3], lengths);
    }
    if (words.size() == 6 && words[0] == "flood") {
        Network::setLocalMode(true);
        return flood(words[1], std::stoi(words[2]), words[3], std::stoi(words[4]), words[5]);
    }
    std::fputs("usage: port_host names IP PORT | receive NAME [PORT] | send NAME TARGET CARRIER LENGTH... | "
               "flood NAME PORT TARGET TARGET-PORT CARRIER\n",
               stderr);
    return 2;
}
