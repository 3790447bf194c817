#include "PortPair.h"
#include "support/Capture.h"
#include "support/Wire.h"

#include <vorn/os/BufferedPort.h>
#include <vorn/os/Stamp.h>

namespace vorn::test {
namespace {

using namespace os;
using testing::HasSubstr;

/// Has nothing to say for itself in bytes.
struct Opaque : Portable {
    bool read(ConnectionReader& /*reader*/) override { return false; }
    bool write(ConnectionWriter& /*writer*/) override {
        ADD_FAILURE() << "serialised";
        return false;
    }
    int value = 0;
};

using LocalCarrierTest = PortPair;

TEST_F(LocalCarrierTest, TheReaderHoldsTheSendersOwnObjectForAsLongAsItLikes) {
    Opaque object;
    Gate gate;
    std::atomic<bool> returned = false;
    ReaderOf reader([&](ConnectionReader& connection) {
        EXPECT_EQ(connection.getReference(), &object);
        gate.pass();
        return returned = true;
    });
    in.setReader(reader);
    connect("local");
    const auto writing = inBackground([&] {
        out.write(object);
        EXPECT_TRUE(returned);
    });
    ASSERT_TRUE(eventually([&] { return gate.isReached(); }));
    EXPECT_TRUE(Network::disconnect("/out", "/in"));
    gate.open();
    closeBoth();
}

TEST_F(LocalCarrierTest, AnObjectThatNobodyHasTouchedIsWithdrawn) {
    connect("local");
    auto object = std::make_unique<Bottle>("withdrawn");
    const auto writing = inBackground([&] {
        out.write(*object);
        object.reset();
    });
    ASSERT_TRUE(eventually([this] { return out.isWriting(); }));
    EXPECT_TRUE(Network::disconnect("/out", "/in"));
    writing.wait();

    const PlainSocket other = typeTo(in);
    other.send("do\r\nnext\r\n");
    EXPECT_EQ(receive(in), "next");
}

TEST_F(LocalCarrierTest, ABufferKeepsACopyOfItsOwnType) {
    BufferedPort<Opaque> same;
    same.setStrict();
    ASSERT_TRUE(same.open("/same") && out.addOutput("/same", "local"));
    Opaque object;
    for (object.value = 1; object.value <= 2; ++object.value) {
        out.write(object);
    }
    EXPECT_EQ(same.read()->value, 1);
    EXPECT_EQ(same.read()->value, 2);
    same.close();

    BufferedPort<Bottle> other;
    ASSERT_TRUE(other.open("/other") && out.addOutput("/other", "local"));
    Stamp stamp(3, 0.5);
    out.write(stamp);
    EXPECT_EQ(other.read()->toString(), "3 0.5");
}

TEST_F(LocalCarrierTest, WritesWithoutAnObjectOrAPeerAreOnlyLogged) {
    struct : PortWriter {
        bool write(ConnectionWriter& /*writer*/) override { return true; }
    } notPortable;
    connect("local");
    EXPECT_THAT(stderrOf([&] { out.write(notPortable); }), HasSubstr("local send failed - no object"));

    const PlainSocket terminal = typeTo(in);
    terminal.send("~/out\r\n");
    terminal.receiveThrough("\r\n");
    EXPECT_THAT(stderrOf([this] { send(out, "1"); }), HasSubstr("local send failed - write without peer"));
}

TEST_F(LocalCarrierTest, AHeaderFromAStrangerPairsWithNobody) {
    const PlainSocket stranger = PlainSocket::connectTo(in.where().getPort());
    stranger.send("LOCALITY" + ints({5}) + std::string("/out\0", 5));
    EXPECT_EQ(stranger.receiveAll(), "");
    EXPECT_EQ(in.getInputCount(), 0);
}

} // namespace
} // namespace vorn::test
