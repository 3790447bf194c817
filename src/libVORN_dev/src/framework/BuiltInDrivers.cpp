#include <vorn/dev/Drivers.h>

#include <vorn/dev/DeviceGroup.h>
#include <vorn/dev/RemoteControlBoard.h>
#include <vorn/dev/ServerControlBoard.h>
#include <vorn/dev/TestFrameGrabber.h>
#include <vorn/dev/TestMotor.h>

namespace vorn::dev {

void Drivers::init() {
    add(new DriverCreatorOf<TestFrameGrabber>("test_grabber", "grabber", "TestFrameGrabber"));
    add(new DriverCreatorOf<TestMotor>("test_motor", "controlboard", "TestMotor"));
    add(new DriverCreatorOf<DeviceGroup>("group", "", "DeviceGroup"));
    add(createRemoteControlBoardCreator());
    add(createServerControlBoardCreator());
}

} // namespace vorn::dev
