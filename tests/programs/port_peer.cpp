// A port in a process of its own, for tests to kill or freeze. It sends large messages to another port for ever, and
// takes whatever it is sent.
//
//   port_peer NAME PORT-NUMBER TARGET TARGET-PORT-NUMBER

#include <vorn/os/Bottle.h>
#include <vorn/os/BufferedPort.h>
#include <vorn/os/Network.h>
#include <vorn/os/impl/NameClient.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace vorn::os;
    if (argc != 5) {
        return 2;
    }
    Network::setLocalMode(true);
    impl::NameClient::getNameClient().registerName(argv[3], {"127.0.0.1", std::stoi(argv[4])});

    BufferedPort<Bottle> port;
    if (!port.open(Contact::byName(argv[1]).addSocket("tcp", "127.0.0.1", std::stoi(argv[2]))) ||
        !port.addOutput(argv[3])) {
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    while (true) {
        Bottle& message = port.prepare();
        message.clear();
        message.addString(std::string(300'000, 'x'));
        port.write(true);
    }
}
