#include "PortPair.h"
#include "support/Capture.h"
#include "support/Wire.h"

#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/PortName.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>

namespace vorn::test {
namespace {

using namespace os;
using impl::PortName;
using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

class PortCommandsTest : public PortPair {
protected:
    /// What a port answers to the lines, which are typed on a connection of their own.
    static std::string answerTo(const Port& port, const std::string& lines, const std::string& header = "CONNECT ") {
        const PlainSocket terminal = typeTo(port, "person", header);
        terminal.send(lines + "\r\nq\r\n");
        return terminal.receiveAll();
    }

    static Bottle administer(const std::string& port, const std::string& text) {
        Bottle command(text);
        Bottle reply;
        EXPECT_TRUE(Network::write(Contact::byName(port), command, reply, true));
        return reply;
    }

    static std::string heading(const Port& port) {
        return impl::concat("This is ", port.getName(), " at tcp://127.0.0.1:", port.where().getPort());
    }
};

TEST(PortNameTest, TakesTheCarrierAndItsModifiersApart) {
    const struct {
        const char* text;
        const char* carrier;
        const char* name;
        const char* log;
    } cases[] = {
        {"/a", "", "/a", "none"},
        {"tcp://a", "tcp", "/a", "none"},
        {"/udp://a", "udp", "/a", "none"},
        {":/a", "", ":/a", "none"},
        {"/a+log.in", "", "/a+log.in", "none"},
        {"tcp+log.in://a", "tcp+log.in", "/a", "in"},
        {"tcp+x+log.in+y://a", "tcp+x+log.in+y", "/a", "in"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.text);
        const PortName name(expected.text);
        EXPECT_EQ(name.toAddress(), impl::Address("", -1, expected.carrier, expected.name));
        EXPECT_EQ(name.getCarrierModifier("log").value_or("none"), expected.log);
    }
}

TEST_F(PortCommandsTest, EachTypedCommandGetsItsAnswer) {
    impl::NameClient::getNameClient().registerName("/gone", {"127.0.0.1", 9});
    const std::pair<const char*, const char*> dialogue[] = {
        {"/nobody", "Do not know how to connect to /nobody"},
        {"/gone", "Cannot connect to /gone"},
        {"/pigeon://in", "Cannot connect to /pigeon://in"},
        {"/fast_tcp://in", "Added output connection from /out to /fast_tcp://in"},
        {"~/out", "Could not find an incoming connection from /out"},
        {"!/out", "Could not find an outgoing connection to /out"},
        {"!/in", "Removed connection from /out to /in"},
        {"!/in", "Could not find an outgoing connection to /in"},
        {"~person", "Removing connection from person to /out"},
        {"x", "Port command not understood.\r\nType d to send data to the port's owner.\r\nType ? for help."},
    };
    for (const auto& [command, answer] : dialogue) {
        EXPECT_EQ(answerTo(out, command), std::string(answer) + "\r\n");
    }

    const std::string help = answerTo(out, "?");
    EXPECT_EQ(std::ranges::count(help, '\n'), 12);
    EXPECT_THAT(help, StartsWith("This is a VORN port.  Here are the commands it responds to:\r\n"));
    EXPECT_THAT(help, EndsWith("?       Gives this help\r\n"));
    EXPECT_EQ(answerTo(out, "help"), help);
    EXPECT_EQ(stdoutOf([this] { EXPECT_EQ(answerTo(out, "i"), ""); }), "Interrupt requested\n");
}

TEST_F(PortCommandsTest, TypedDataIsAnsweredOnlyWithAcknowledgementsAndUnlessThatIsSuppressed) {
    in.setReader(echo);
    const std::string lines = "d\r\n1\r\ndo\r\n2\r\nD\r\n3\r\nd 7 seal\tcut\r\n4";
    EXPECT_EQ(answerTo(in, lines, "CONNACK "), "1\r\n<ACK>\r\n<ACK>\r\n<ACK>\r\n4\r\n<ACK>\r\n<ACK>\r\n");
    // Plain text has no replies, but the answers to port commands are not replies.
    EXPECT_EQ(answerTo(in, lines + "\r\na\r\n[ver]\r\n?"), answerTo(in, "a\r\n[ver]\r\n?"));
    EXPECT_THAT(answerTo(in, "a\r\n[ver]"), StartsWith("[ver] 1 2 3"));
    EXPECT_THAT(echo.lines(), ElementsAre("1", "2", "3", "4", "1", "2", "3", "4"));
    Bottle envelope;
    EXPECT_TRUE(in.getEnvelope(envelope));
    EXPECT_EQ(envelope.toString(), "7 seal");
}

TEST_F(PortCommandsTest, APortDescribesItself) {
    Reports alone;
    out.getReport(alone);
    EXPECT_THAT(alone.lines(),
                ElementsAre(heading(out), "There are no outgoing connections", "There are no incoming connections"));

    connect("text");
    EXPECT_EQ(answerTo(out, "*"), heading(out) + "\r\nThere is an output connection from /out to /in using text"
                                                 "\r\nThere is an input connection from person to /out using text\r\n");
}

TEST_F(PortCommandsTest, AdministrativeMessagesGetTheirReplies) {
    EXPECT_EQ(administer("/out", "[add] /in fast_tcp").get(0).asString(),
              "Added output connection from /out to fast_tcp://in\r\n");
    const std::pair<const char*, const char*> dialogue[] = {
        {"[list] [out]", "/in"},     {"[list] [out] /in", "(from /out) (to /in) (carrier fast_tcp)"},
        {"[list] [out] /other", ""}, {"[list] [in] /in", ""},
        {"[ver]", "[ver] 1 2 3"},    {"foo", R"([fail] "send [help] for list of valid commands")"},
    };
    for (const auto& [command, reply] : dialogue) {
        EXPECT_EQ(administer("/out", command), Bottle(reply)) << command;
    }
    EXPECT_EQ(administer("/out", "[help]").size(), 9);
    EXPECT_TRUE(eventually([] { return administer("/in", "[list] [in]").get(0).asString() == "/out"; }));
    EXPECT_EQ(administer("/out", "[del] /in").get(0).asString(), "Removed connection from /out to /in\r\n");
    EXPECT_FALSE(Network::isConnected("/out", "/in"));
}

TEST_F(PortCommandsTest, ReverseMakesAnOutputOfTheConnection) {
    const PlainSocket terminal = typeTo(out);
    terminal.send("r\r\n");
    ASSERT_TRUE(eventually([this] { return out.getOutputCount() == 1 && out.getInputCount() == 0; }));
    EXPECT_TRUE(Network::isConnected("/out", "person"));
    send(out, "1 2");
    out.close();
    EXPECT_EQ(terminal.receiveAll(), "do\r\n1 2\r\nq\r\n");
}

TEST_F(PortCommandsTest, ACommandThatCannotBeReadIsStillAcknowledged) {
    const PlainSocket sender = PlainSocket::connectTo(in.where().getPort());
    sender.send("VO" + ints({7908}) + "RN" + ints({2}) + std::string("x\0", 2));
    ASSERT_EQ(sender.receive(8).size(), 8U);
    for (int count = 0; count < 2; ++count) {
        sender.send("VO" + ints({10}) + "RN" + hex("01 01 FF FF FF FF FF FF FF FF") + ints({10, 0}) + "no command");
        EXPECT_EQ(sender.receive(8), "VO" + ints({0}) + "RN");
    }
}

TEST_F(PortCommandsTest, ConnectionsAreReportedInOrderButNotThoseOfAdministrators) {
    struct Fields : PortReport, Journal {
        void report(const PortInfo& info) override {
            add(impl::concat(Vocab::decode(info.tag), info.incoming ? " in " : " out ", info.created ? "+ " : "- ",
                             info.portName, ' ', info.sourceName, ' ', info.targetName, ' ', info.carrierName, ": ",
                             info.message));
        }
    } sending, receiving;
    out.setReporter(sending);
    in.setReporter(receiving);

    connect("tcp");
    const PlainSocket admin = typeTo(in, "admin");
    EXPECT_TRUE(eventually([this] { return in.getInputCount() == 1; }));
    connect("text");
    ASSERT_TRUE(eventually([&] { return receiving.size() == 3; }));
    in.close();
    EXPECT_EQ(out.getOutputCount(), 0);
    out.close();

    EXPECT_THAT(sending.lines(),
                ElementsAre("conn out + /out /out /in tcp: Sending output from /out to /in using tcp",
                            "conn out - /out /out /in tcp: Removing output from /out to /in",
                            "conn out + /out /out /in text: Sending output from /out to /in using text",
                            "conn out - /out /out /in text: Removing output from /out to /in"));
    EXPECT_THAT(receiving.lines(),
                ElementsAre("conn in + /in /out /in tcp: Receiving input from /out to /in using tcp",
                            "conn in - /in /out /in tcp: Removing input from /out to /in",
                            "conn in + /in /out /in text: Receiving input from /out to /in using text",
                            "conn in - /in /out /in text: Removing input from /out to /in"));
}

TEST_F(PortCommandsTest, ANamedSenderReplacesItsOlderConnection) {
    in.setReporter(reports);
    const PlainSocket older = typeTo(in, "/sender");
    const PlainSocket guest = typeTo(in, "guest");
    const PlainSocket otherGuest = typeTo(in, "guest");
    ASSERT_TRUE(eventually([this] { return reports.size() == 3; }));
    const PlainSocket newer = typeTo(in, "/sender");
    EXPECT_EQ(older.receiveAll(), "");
    EXPECT_EQ(in.getInputCount(), 3);

    EXPECT_EQ(answerTo(in, "~guest"), "Removing connection from guest to /in\r\n");
    EXPECT_EQ(guest.receiveAll() + otherGuest.receiveAll(), "");
    EXPECT_EQ(in.getInputCount(), 1);
}

} // namespace
} // namespace vorn::test
