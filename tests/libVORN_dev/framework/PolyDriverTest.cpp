/*
 * Follows a device from its entry in the process-wide factory through opening and sharing to its
 * end. Text options select the entry, a PolyDriver opens what the entry creates, and linked
 * holders keep the device until the last one lets go. The probe stores the options it was given
 * and writes its closing and deletion to a shared string, so tests can check both what arrived and
 * when the device ended. The fixture registers its kinds for each test and removes them
 * afterwards.
 */
#include <vorn/dev/PolyDriver.h>

#include "src/framework/VornDevMonitor.h"
#include "support/Capture.h"

#include <vorn/dev/Drivers.h>
#include <vorn/dev/IService.h>

#include <gmock/gmock.h>

namespace vorn::dev {
namespace {

using test::stdoutOf;
using testing::EndsWith;

/// What the devices of a test went through.
std::string events;

class Probe : public DeviceDriver {
public:
    ~Probe() override { events += "deleted "; }

    bool open(os::Searchable& config) override {
        options.fromSearchable(config);
        // The order of these lookups matters: LookupsAreRecordedWhileTheDeviceIsHeld expects
        // speed, LIMITS, LIMITS.max and broken in this sequence.
        config.check("speed", os::Value(9), "how fast");
        config.findGroup("LIMITS").find("max");
        // The repeated lookup must not add a second "speed" to the record.
        config.find("speed");
        return !config.check("broken");
    }
    bool close() override {
        events += "closed ";
        return true;
    }

    os::Property options;
};

class Server : public Probe, public IService {};

// An entry that hands out a device somebody already holds. create gives the owner's own pointer
// instead of a new object, and getOwner names the holder, so that an opener can share the device
// rather than take it for its own. The owner is kept by reference and has to be alive whenever the
// entry is used.
class Link : public DriverCreatorOf<Probe> {
public:
    explicit Link(PolyDriver& owner) : DriverCreatorOf("link", "", "Link"), owner(owner) {}
    DeviceDriver* create() override { return owner.view<DeviceDriver>(); }
    PolyDriver* getOwner() override { return &owner; }

private:
    PolyDriver& owner;
};

class Devices : public testing::Test {
protected:
    Devices() {
        events.clear();
        factory.add(new DriverCreatorOf<Probe>("probe", "server", "Probe"));
        // Adding null must leave no trace: the first test finds the entries added before and after
        // it next to each other in the listing.
        factory.add(nullptr);
        factory.add(new DriverCreatorOf<Server>("server", "server", "Server"));
        factory.add(new DriverCreatorOf<Probe>("bare", "", "Probe"));
        factory.add(new DriverCreatorOf<Probe>("orphan", "nobody", "Probe"));
    }
    ~Devices() override {
        for (const char* name : {"probe", "server", "bare", "orphan", "link"}) {
            factory.remove(name);
        }
    }

    // The text stays in the member, so a test that later passes config itself opens with the same
    // options again.
    os::Property& options(std::string_view text) {
        config.fromString(text);
        return config;
    }

    Drivers& factory = Drivers::get();
    os::Property config;
};

TEST_F(Devices, TheFactoryListsFindsAndRemovesEntries) {
    auto* second = new DriverCreatorOf<Server>("probe", "", "Second");
    factory.add(second);
    // Of two entries with one name the earlier is found, and the name has to match exactly,
    // including case and spaces.
    EXPECT_EQ(factory.find("probe")->getCode(), "Probe");
    EXPECT_EQ(factory.find("PROBE"), nullptr);
    EXPECT_EQ(factory.find("probe "), nullptr);

    // This removes by pointer, so the other "probe" stays.
    factory.removeEntry(second);
    factory.add(new DriverCreatorOf<Probe>("orphan", "", "Second"));
    // Both entries called "orphan" are gone from the listing afterwards, although the result is
    // false.
    EXPECT_FALSE(factory.remove("orphan"));
    EXPECT_THAT(factory.toString(), EndsWith("Device \"probe\", C++ class Probe, wrapped by \"server\"\n"
                                             "Device \"server\", C++ class Server, is a network wrapper.\n"
                                             "Device \"bare\", C++ class Probe, has no network wrapper\n"));
}

TEST_F(Devices, OpeningChoosesTheDeviceAndItsOptions) {
    const std::string probe = "vorndev: created device <probe>.  See C++ class Probe for documentation.\n";
    const std::string bare = "vorndev: created device <bare>.  See C++ class Probe for documentation.\n";
    const std::string server = "vorndev: created wrapper <server>.  See C++ class Server for documentation.\n";
    // An empty `received` means that opening must fail. A nested "device" list replaces the outer
    // options, so "(b 1)" is lost in the second case. With "wrapped" the entry's wrapper is opened
    // and the original name becomes "subdevice".
    const struct {
        // An entry without a wrapper ignores "wrapped" and just passes it on, as "bare" does, and
        // "server", which names itself as wrapper, is opened directly. The wrapper of "orphan"
        // does not exist, so that case fails without a message.
        std::string given, printed, received;
    } cases[] = {
        {"(device probe) (a 1)", probe, "(a 1) (device probe)"},
        {"(device ((device probe) (a 2))) (b 1)", probe, "(a 2) (device probe)"},
        {"(device probe) (wrapped) (a 1)", server, "(a 1) (device server) (subdevice probe)"},
        {"(device ((device probe) (wrapped)))", server, "(device server) (subdevice probe)"},
        {"(device server) (wrapped)", server, "(device server)"},
        {"(device bare) (wrapped)", bare, "(device bare) (wrapped)"},
        {"(device orphan) (wrapped)", "", ""},
        {"(device pcan)", "vorndev: ***ERROR*** could not find device <pcan>\n", ""},
        {"(device probe) (broken)", "vorndev: ***ERROR*** driver <probe> was found but could not open\n", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.given);
        PolyDriver driver;
        EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(driver.open(options(each.given)), !each.received.empty()); }), each.printed);
        EXPECT_EQ(driver.isOpen() ? driver.view<Probe>()->options.toString() : "", each.received);
        // Of the kinds used here only Server has this interface, so finding it proves that the
        // wrapper was opened and not the probe.
        EXPECT_EQ(driver.view<IService>() != nullptr, each.printed == server);
    }
}

TEST_F(Devices, TheLastHolderClosesTheDevice) {
    PolyDriver first;
    PolyDriver second;
    EXPECT_FALSE(first.close());
    // Linking fails when the other side holds nothing, and further down when this side already
    // holds something; open likewise refuses a driver that is in use.
    EXPECT_FALSE(second.link(first));
    ASSERT_TRUE(first.open(options("(device probe)")));
    EXPECT_FALSE(first.open(config));
    ASSERT_TRUE(second.link(first));
    EXPECT_FALSE(second.link(first));

    // The false result means that the device was not closed, because `second` still has it.
    // `first` has let go all the same, as isOpen shows.
    EXPECT_FALSE(first.close());
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(events, "");
    EXPECT_TRUE(second.close());
    EXPECT_EQ(events, "closed deleted ");
}

TEST_F(Devices, ADeviceIsHandedOverOnlyWhenNobodyElseHoldsIt) {
    std::unique_ptr<DeviceDriver> own(factory.open(options("(device probe)")));
    EXPECT_NE(own, nullptr);

    PolyDriver owner;
    ASSERT_TRUE(owner.open(config));
    factory.add(new Link(owner));
    // The factory returns a bare pointer for the caller to own, so it must give null for a device
    // that `owner` holds. A PolyDriver can share the same device, as the next lines show.
    EXPECT_EQ(factory.open(options("(device link)")), nullptr);
    PolyDriver sharer;
    ASSERT_TRUE(sharer.open(config));
    EXPECT_EQ(sharer.view<Probe>(), owner.view<Probe>());
    // With two holders, take must not release the device to either of them.
    EXPECT_EQ(sharer.take(), nullptr);
    EXPECT_EQ(events, "");
}

TEST_F(Devices, LookupsAreRecordedWhileTheDeviceIsHeld) {
    PolyDriver driver;
    ASSERT_TRUE(driver.open(options("(device probe) (speed 3) (LIMITS (max 7))")));
    const auto* monitor = dynamic_cast<VornDevMonitor*>(config.getMonitor());
    ASSERT_NE(monitor, nullptr);
    // "device" and "wrapped" come first because they are looked up while the device is being
    // chosen, before the probe's own open runs.
    EXPECT_EQ(monitor->order.toString(), os::Bottle("device wrapped speed LIMITS LIMITS.max broken").toString());
    EXPECT_EQ(monitor->comment.find("speed").asString(), "how fast");
    // The default is recorded even though the options set speed to 3.
    EXPECT_EQ(monitor->fallback.find("speed").asString(), "9");
    EXPECT_EQ(monitor->actual.find("LIMITS.max").asString(), "7");

    // The reference is taken before closing to show that the monitor is detached from nested
    // groups too, and that the values stay readable without it.
    const os::Bottle& group = config.findGroup("LIMITS");
    driver.close();
    EXPECT_EQ(config.getMonitor(), nullptr);
    EXPECT_EQ(group.getMonitor(), nullptr);
    EXPECT_EQ(group.find("max").asInt(), 7);
}

} // namespace
} // namespace vorn::dev
