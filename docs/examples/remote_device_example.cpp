// A test motor served as "/robot", and moved from the same program through a remote control board.

#include <vorn/dev/IEncoders.h>
#include <vorn/dev/IPositionControl.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Network.h>
#include <vorn/os/Property.h>
#include <vorn/os/Time.h>

#include <cstdio>

int main() {
    vorn::os::Network network;
    vorn::os::Network::setLocalMode(true);

    vorn::os::Property serverOptions;
    // With two axes the joints are 0 and 1, so the move below uses the last one. The server has to
    // be open before the client, whose "remote" must equal this name.
    serverOptions.fromString("(device controlboard) (subdevice test_motor) (axes 2) (name /robot)");
    vorn::dev::PolyDriver server;
    if (!server.open(serverOptions)) {
        return 1;
    }

    vorn::os::Property clientOptions;
    clientOptions.fromString("(device remote_controlboard) (remote /robot) (local /operator) (carrier tcp)");
    vorn::dev::PolyDriver client;
    if (!client.open(clientOptions)) {
        return 1;
    }
    auto* position = client.view<vorn::dev::IPositionControl>();
    auto* encoders = client.view<vorn::dev::IEncoders>();
    if (position == nullptr || encoders == nullptr || !position->positionMove(1, 12.5)) {
        return 1;
    }

    double angle = 0;
    encoders->getEncoder(1, &angle);
    std::printf("joint 1 is at %g degrees\n", angle);
    // The encoder call's result is not looked at: the angle starts at 0, so a reading that never
    // arrives fails here. 12.5 is exact in binary, which allows the plain comparison.
    return angle == 12.5 ? 0 : 1;
}
