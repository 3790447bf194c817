#include <vorn/dev/Drivers.h>

#include <vorn/dev/AnalogSensorClient.h>
#include <vorn/dev/DeviceGroup.h>
#include <vorn/dev/DevicePipe.h>
#include <vorn/dev/RemoteControlBoard.h>
#include <vorn/dev/ServerControlBoard.h>
#include <vorn/dev/ServerFrameGrabber.h>
#include <vorn/dev/ServerInertial.h>
#include <vorn/dev/TestFrameGrabber.h>
#include <vorn/dev/TestMotor.h>

namespace vorn::dev {

void Drivers::init() {
    add(new DriverCreatorOf<TestFrameGrabber>("test_grabber", "grabber", "TestFrameGrabber"));
    add(new DriverCreatorOf<TestMotor>("test_motor", "controlboard", "TestMotor"));
    add(new DriverCreatorOf<RemoteFrameGrabber>("remote_grabber", "grabber", "RemoteFrameGrabber"));
    add(new DriverCreatorOf<ServerFrameGrabber>("grabber", "grabber", "ServerFrameGrabber"));
    add(new DriverCreatorOf<ServerInertial>("inertial", "inertial", "ServerInertial"));
    add(new DriverCreatorOf<ServerSoundGrabber>("sound_grabber", "sound_grabber", "ServerSoundGrabber"));
    add(new DriverCreatorOf<DevicePipe>("pipe", "", "DevicePipe"));
    add(new DriverCreatorOf<DeviceGroup>("group", "", "DeviceGroup"));
    add(createRemoteControlBoardCreator());
    add(createServerControlBoardCreator());
    add(createAnalogSensorClientCreator());
}

} // namespace vorn::dev
