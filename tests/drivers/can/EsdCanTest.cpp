#include <vorn/dev/EsdCan.h>

#include "support/Capture.h"
#include "support/SocketBench.h"
#include "support/Waiting.h"

#include <vorn/dev/CanBusDrivers.h>
#include <vorn/dev/Drivers.h>
#include <vorn/dev/OwnedCanBuffer.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Property.h>

#include <gmock/gmock.h>

#include <linux/can.h>

#include <future>

namespace vorn::dev {
namespace {

using sim::Frame;
using sim::Frames;
using test::eventually;
using test::stderrOf;

bool openWith(DeviceDriver& device, std::string_view options) {
    os::Property config;
    config.fromString(options);
    return device.open(config);
}

class EsdCanTest : public testing::Test {
protected:
    void open(std::string_view timeouts = "(CanRxTimeout 30000) (CanTxTimeout 30000)") {
        ASSERT_TRUE(openWith(device, "(CanDeviceNum 2) " + std::string(timeouts)));
        ASSERT_TRUE(device.canIdAdd(0x123));
    }

    /// Asks for more than the buffer holds each time.
    Frames read(std::size_t wanted) {
        Frames frames;
        unsigned int count = 1;
        while (frames.size() < wanted && count > 0 && device.canRead(buffer, 1000, &count, true)) {
            for (int i = 0; i < static_cast<int>(count); ++i) {
                frames.push_back({buffer[i].getId(), {buffer[i].getData(), buffer[i].getData() + buffer[i].getLen()}});
            }
        }
        return frames;
    }

    test::SocketBench bench{2};
    EsdCan device;
    OwnedCanBuffer buffer{device, 3};
    unsigned int count = 99;
};

TEST_F(EsdCanTest, OpensThroughTheFactoryOnlyWhereThereIsABus) {
    addCanBusDrivers();
    const std::string listing = Drivers::get().toString();
    addCanBusDrivers();
    EXPECT_EQ(Drivers::get().toString(), listing);
    EXPECT_THAT(listing, testing::HasSubstr("Device \"ecan\", C++ class EsdCan, wrapped by \"controlboard\"\n"));

    PolyDriver driver;
    EXPECT_FALSE(openWith(driver, "(device ecan)"));
    EXPECT_FALSE(openWith(driver, "(device ecan) (CanDeviceNum 1)"));
    ASSERT_TRUE(openWith(driver, "(device ecan) (CanDeviceNum 2)"));
    unsigned int rate = 0;
    EXPECT_TRUE(driver.view<ICanBus>()->canSetBaudRate(4) && driver.view<ICanBus>()->canGetBaudRate(&rate));
    EXPECT_EQ(rate, 4);

    EXPECT_FALSE(device.canIdAdd(1));
    EXPECT_FALSE(device.close());
}

TEST_F(EsdCanTest, DeliversOnlyStandardFramesThatPassTheFilter) {
    open();
    EXPECT_FALSE(device.canIdAdd(0x800));
    ASSERT_TRUE(device.canIdAdd(0x7FF) && device.canIdAdd(0x124) && device.canIdDelete(0x124));
    bench.server->send({{0x125, {0}}});
    ASSERT_TRUE(device.canIdAdd(0x125));
    bench.server->send({{0x124, {1}},
                        {0x123 | CAN_EFF_FLAG, {2}},
                        {0x123 | CAN_RTR_FLAG, {}},
                        {0x123 | CAN_ERR_FLAG, {3}},
                        {0x123, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                        {0x7FF, {}},
                        {0x125, {4}},
                        {0x123, {5}}});
    EXPECT_EQ(read(4), (Frames{{0x123, {1, 2, 3, 4, 5, 6, 7, 8}}, {0x7FF, {}}, {0x125, {4}}, {0x123, {5}}}));
}

TEST_F(EsdCanTest, AnEmptyQueueIsNoFailure) {
    open("(CanRxTimeout 5)");
    for (const bool wait : {false, true}) {
        count = 99;
        EXPECT_EQ(stderrOf([&] { EXPECT_TRUE(device.canRead(buffer, 3, &count, wait)); }), "");
        EXPECT_EQ(count, 0);
    }
}

TEST_F(EsdCanTest, WritesStayInsideTheBufferAndReachTheOtherPrograms) {
    open();
    EsdCan sender;
    ASSERT_TRUE(openWith(sender, "(CanDeviceNum 2)"));
    buffer[0].setId(0x123);
    buffer[0].setLen(200);
    buffer[0].getData()[7] = 7;
    buffer[2] = buffer[0];
    buffer[2].setLen(1);
    ASSERT_TRUE(sender.canWrite(buffer, 1000, &count));
    EXPECT_EQ(count, 3);

    const Frame whole{0x123, {0, 0, 0, 0, 0, 0, 0, 7}};
    EXPECT_EQ(read(2), (Frames{whole, {0x123, {0}}}));
    EXPECT_EQ(bench.bus.heard(), (Frames{whole, {0, {}}, {0x123, {0}}}));
}

TEST_F(EsdCanTest, AFullTransmitQueueIsWaitedOutUpToTheTimeout) {
    constexpr int kBurst = 5000;
    const OwnedCanBuffer burst(device, kBurst);
    open();
    EsdCan hasty;
    ASSERT_TRUE(openWith(hasty, "(CanDeviceNum 2) (CanTxTimeout 50)"));

    auto stalled = bench.bus.lock();
    auto patient = std::async(std::launch::async, [&] { return device.canWrite(burst, kBurst, &count); });
    unsigned int sent = 0;
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(hasty.canWrite(burst, kBurst, &sent)); }),
              "Error: canWrite returned with code:E0000002\n");
    stalled.unlock();
    EXPECT_TRUE(patient.get());
    EXPECT_TRUE(eventually([&] { return bench.bus.heard().size() == kBurst + sent; }));
}

TEST_F(EsdCanTest, FramesAreFilteredAndQueuedWhileNobodyReads) {
    open();
    bench.server->send({{0x123, {1}}});
    bench.server->send(Frames(20000, {0x111, {0}}));
    bench.server->send({{0x123, {2}}});
    ASSERT_TRUE(eventually([&] { return !bench.server->hasBacklog(); }));
    EXPECT_EQ(read(2), (Frames{{0x123, {1}}, {0x123, {2}}}));

    bench.server->send(Frames(20000, {0x123, {0}}));
    bench.server->send({{0x123, {3}}});
    ASSERT_TRUE(eventually([&] { return !bench.server->hasBacklog(); }));
    ASSERT_TRUE(device.canRead(buffer, 1, &count));
    EXPECT_EQ(reinterpret_cast<can::CMSG*>(buffer[0].getPointer())->lost, 255);
    EXPECT_EQ(read(4095).back(), (Frame{0x123, {3}}));
}

TEST_F(EsdCanTest, ABusThatGoesAwayFailsReadsAndWritesAfterItsLastFrames) {
    open();
    bench.server->send({{0x123, {1}}});
    bench.server.reset();
    EXPECT_EQ(read(1), (Frames{{0x123, {1}}}));
    const std::string errors = stderrOf([&] {
        EXPECT_FALSE(device.canRead(buffer, 3, &count, true));
        EXPECT_FALSE(device.canRead(buffer, 3, &count));
        EXPECT_FALSE(device.canWrite(buffer, 1, &count));
    });
    EXPECT_THAT(errors, testing::MatchesRegex("(Error: can(Read|Write) returned with code:[0-9A-F]{8}\n){3}"));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(device.close());
    EXPECT_FALSE(device.close());
}

TEST_F(EsdCanTest, BuffersAreContiguousAndOnlyRealOnesAreDestroyed) {
    EXPECT_EQ(buffer[2].getPointer() - buffer[0].getPointer(), 32);

    CanBuffer none = device.createBuffer(0);
    EsdCanMessage loose;
    CanMessage* pointer = &loose;
    CanBuffer handMade{&pointer, 1};
    EXPECT_EQ(stderrOf([&] {
                  device.destroyBuffer(none);
                  device.destroyBuffer(handMade);
              }),
              "Warning trying to detroy non valid buffer\nWarning, troubles destroying memory\n");
}

} // namespace
} // namespace vorn::dev
