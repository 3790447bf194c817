// Two ports in one program: one writes a bottle, the other waits for it and reads it.

#include <vorn/os/Bottle.h>
#include <vorn/os/BufferedPort.h>
#include <vorn/os/Network.h>

#include <cstdio>

int main() {
    vorn::os::Network network;
    // Keeps the names inside this program, so that no name server is needed.
    vorn::os::Network::setLocalMode(true);

    vorn::os::BufferedPort<vorn::os::Bottle> sender;
    vorn::os::BufferedPort<vorn::os::Bottle> receiver;
    if (!sender.open("/example/out") || !receiver.open("/example/in") ||
        !vorn::os::Network::connect("/example/out", "/example/in")) {
        return 1;
    }

    vorn::os::Bottle& message = sender.prepare();
    message.clear();
    message.addString("hello");
    message.addInt(42);
    sender.write(true);

    const vorn::os::Bottle* received = receiver.read();
    if (received == nullptr) {
        return 1;
    }
    std::printf("received %s\n", received->toString().c_str());
    return received->get(1).asInt() == 42 ? 0 : 1;
}
