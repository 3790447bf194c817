// The motor-board driver served on the network and driven through the remote control board, against the bench.

#include "MotionRig.h"

#include "support/RunningNameServer.h"
#include "support/SocketBench.h"
#include "support/Waiting.h"

#include <vorn/dev/IAmplifierControl.h>

#include <cmath>

namespace vorn::test {
namespace {

using namespace dev;

TEST(RemoteBoard, AJointAngleGoesToTheBoardAndComesBack) {
    addCanBusDrivers();
    // Locals are destroyed in reverse order, so the client goes first, then the server, and the
    // bench and the name server outlive both.
    RunningNameServer nameServer;
    SocketBench bench;
    bench.bus.add<sim::MotorBoard>(3);
    bench.bus.add<sim::MotorBoard>(1);

    os::Property served = robotWith({{"wire", "ecan"}, {"(CanTimeout 20)", "(CanTxTimeout 30000) (CanTimeout 30000)"}});
    served.put("device", "controlboard");
    served.put("subdevice", "canmotioncontrol");
    served.put("name", "/arm");
    PolyDriver server;
    ASSERT_TRUE(server.open(served));

    os::Property options;
    // The remote name has to equal the name the served device was given above.
    options.fromString("(device remote_controlboard) (remote /arm) (local /operator)");
    PolyDriver client;
    ASSERT_TRUE(client.open(options));
    auto& position = *client.view<IPositionControl>();
    int axes = 0;
    ASSERT_TRUE(position.getAxes(&axes));
    EXPECT_EQ(axes, 5);

    // The control loop of joint 1 is only asked for once its amplifier call has succeeded.
    ASSERT_TRUE(client.view<IAmplifierControl>()->enableAmp(1) && client.view<IPidControl>()->enablePid(1));
    ASSERT_TRUE(position.setRefSpeed(1, 300) && position.positionMove(1, 15));
    // One encoder unit of this joint is 0.05 degrees.
    double angle = 0;
    // The move takes time, so the angle is polled. A failed read is not compared, and the
    // tolerance of 0.1 is two encoder units.
    EXPECT_TRUE(eventually([&] {
        return client.view<IEncoders>()->getEncoder(1, &angle) && std::abs(angle - 15) < 0.1;
    })) << angle;
    // Sized by the axis count that came back over the network, since getEncoders fills in one
    // value per axis.
    std::vector<double> state(axes);
    EXPECT_TRUE(eventually(
        [&] { return client.view<IEncoders>()->getEncoders(state.data()) && std::abs(state[1] - 15) < 0.1; }));
    bool done = false;
    EXPECT_TRUE(eventually([&] { return position.checkMotionDone(&done) && done; }));
}

} // namespace
} // namespace vorn::test
