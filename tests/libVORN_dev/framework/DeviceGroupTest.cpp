/*
 * Opens device groups from text options and checks which parts are opened, stepped, shared and
 * closed, and in what order. The workers append to one string that the fixture clears before each
 * test, so a test can compare the whole history at once. The fixture adds its two kinds to the
 * process-wide factory and removes them at the end, and some tests compare the factory's listing
 * before and after a group has lived.
 */
#include <vorn/dev/DeviceGroup.h>

#include "support/Capture.h"

#include <vorn/dev/Drivers.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/os/Property.h>

#include <gmock/gmock.h>

namespace vorn::dev {
namespace {

using test::stdoutOf;
using testing::EndsWith;
using testing::HasSubstr;

/// What the parts of a test went through.
std::string events;

class Worker : public DeviceDriver, public IService {
public:
    bool open(os::Searchable& config) override {
        tag = config.find("tag").asString();
        // With "alone" startService gives true, which tells the group that this part needs no
        // stepping.
        runsAlone = config.check("alone");
        return !config.check("broken");
    }
    bool close() override { return note("closed"); }
    bool startService() override { return runsAlone; }
    bool updateService() override { return note("stepped"); }

private:
    bool note(const char* event) const {
        events += tag + ' ' + event + ", ";
        return true;
    }

    std::string tag;
    bool runsAlone = false;
};

/// Opens its "subdevice" with its own options, as the network wrappers do.
class Wrapper : public DeviceDriver {
public:
    bool open(os::Searchable& config) override {
        os::Property options;
        options.fromSearchable(config);
        // The put comes after the copy so that it replaces the wrapper's own "device". The
        // "subdevice" entry stays in the options, so "(device wrapper) (subdevice wrapper)" asks
        // for the same wrapper with the same options again, which is the loop tested below.
        options.put("device", config.find("subdevice"));
        return subdevice.open(options);
    }

private:
    PolyDriver subdevice;
};

class Group : public testing::Test {
protected:
    Group() {
        events.clear();
        factory.add(new DriverCreatorOf<Worker>("worker", "", "Worker"));
        factory.add(new DriverCreatorOf<Wrapper>("wrapper", "", "Wrapper"));
    }
    // Members are destroyed after this body, so a group that a test left open outlives the entries
    // of its kinds.
    ~Group() override {
        factory.remove("worker");
        factory.remove("wrapper");
    }

    /// Gives what was printed.
    static std::string open(PolyDriver& driver, std::string_view text) {
        os::Property config;
        config.fromString(text);
        // The result of open is dropped here; tests that need it ask isOpen afterwards.
        return stdoutOf([&] { driver.open(config); });
    }

    Drivers& factory = Drivers::get();
    PolyDriver group;
};

TEST_F(Group, StepsThePartsThatDoNotRunByThemselves) {
    // Parts open inside the group's own open, so their lines come before the group's "created
    // device" line. Only "a" is reported as backgrounded, because only its startService gives
    // true.
    EXPECT_EQ(open(group, "(device group) (part a b) (a (device worker) (tag a) (alone)) (b (device worker) (tag b))"),
              "Hmm, seems to be an assembly\n"
              "Assembly of: a b\n"
              "  a -> a (device worker) (tag a) (alone)\n"
              "vorndev: created device <worker>.  See C++ class Worker for documentation.\n"
              "group: service backgrounded\n"
              "  b -> b (device worker) (tag b)\n"
              "vorndev: created device <worker>.  See C++ class Worker for documentation.\n"
              "vorndev: created device <group>.  See C++ class DeviceGroup for documentation.\n");
    IService& service = *group.view<IService>();
    // One part still needs stepping, so the group does not claim to run by itself and its caller
    // has to call updateService.
    EXPECT_FALSE(service.startService());
    EXPECT_TRUE(service.updateService());
    EXPECT_EQ(stdoutOf([&] { EXPECT_TRUE(service.stopService()); }),
              "Devices closing\n*** Device group closing\n*** Removing a\n*** Removing b\n*** Device group closed\n");
    // After the stop an update still gives true but reaches no part: "b stepped" is recorded once,
    // not twice.
    EXPECT_TRUE(service.updateService());
    EXPECT_EQ(events, "b stepped, a closed, b closed, ");
}

TEST_F(Group, SharesAPartByItsNameUntilTheLastHolderCloses) {
    // The wrapper's subdevice "left" is not a kind but the first part, so the order of the parts
    // matters: "left" has to be open before "user" asks for it.
    open(group,
         "(device group) (part left user) (left (device worker) (tag a)) (user (device wrapper) (subdevice left))");
    PolyDriver sharer;
    open(sharer, "(device left)");
    ASSERT_TRUE(sharer.isOpen());
    EXPECT_THAT(factory.toString(), HasSubstr("Device \"left\", C++ class LinkCreator, wrapped by \"(link)\"\n"));

    group.close();
    // Closing the group takes the name out of the factory at once, while the device lives on for
    // the sharer. That is why "a stepped" still comes before "a closed" in the record.
    EXPECT_EQ(factory.find("left"), nullptr);
    sharer.view<IService>()->updateService();
    sharer.close();
    EXPECT_EQ(events, "a stepped, a closed, ");
}

TEST_F(Group, OpensAllPartsOrNone) {
    const std::string kinds = factory.toString();
    // The second part fails in two ways: its device refuses to open, or it is named in the part
    // list but has no options.
    for (const std::string second : {"(b (device worker) (broken))", ""}) {
        events.clear();
        EXPECT_THAT(open(group, "(device group) (part a b) (a (device worker) (tag a)) " + second),
                    HasSubstr("*** Device group closing\n*** Removing a\n*** Device group closed\n"));
        EXPECT_FALSE(group.isOpen());
        // The worker that failed to open is not closed, or it would have added an entry of its
        // own.
        EXPECT_EQ(events, "a closed, ");
        EXPECT_EQ(factory.toString(), kinds);
    }

    os::Property noParts;
    EXPECT_EQ(stdoutOf([&] { EXPECT_FALSE(DeviceGroup().open(noParts)); }), "");
}

TEST_F(Group, RemovesOnlyItsOwnEntries) {
    const std::string kinds = factory.toString();
    // The part has the same name as the kind it is made from, so for a while two entries are
    // called "worker". Removing by name alone could take the kind away as well, and the listing
    // would differ.
    open(group, "(device group) (part worker) (worker (device worker))");
    ASSERT_TRUE(group.isOpen());
    group.close();
    EXPECT_EQ(factory.toString(), kinds);
}

TEST_F(Group, ADeviceThatIsItsOwnSubdeviceFailsWithAMessage) {
    const std::string loop = "(device wrapper) (subdevice wrapper)";
    for (const std::string& text : {loop, "(device group) (part a) (a " + loop + ")"}) {
        EXPECT_THAT(open(group, text), HasSubstr("vorndev: ***ERROR*** device <wrapper> is its own subdevice\n"));
        EXPECT_FALSE(group.isOpen());
    }
    // These loops run through the group itself: a part named after the "device" key, a group
    // inside a part that lists that part again, and a part whose device is its own name.
    for (const char* text : {"(device group) (part device)", "(device group) (part a) (a (device group) (part a))",
                             "(device group) (part a) (a (device a))"}) {
        EXPECT_THAT(open(group, text), EndsWith("driver <group> was found but could not open\n")) << text;
    }

    // The same kind with other options is no loop, and nor is the same device twice in a row.
    open(group, "(device group) (part a a) (a (device group) (part b) (b (device worker)))");
    EXPECT_TRUE(group.isOpen());
}

} // namespace
} // namespace vorn::dev
