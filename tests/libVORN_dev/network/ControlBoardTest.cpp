// A control board served on the network and used through the remote client, with a real name server between them.

#include "Options.h"
#include "RecordingBoard.h"

#include "support/Capture.h"
#include "support/RunningNameServer.h"
#include "support/Waiting.h"

#include <vorn/dev/Drivers.h>
#include <vorn/dev/PolyDriver.h>
#include <vorn/dev/RemoteControlBoard.h>
#include <vorn/dev/ServerControlBoard.h>
#include <vorn/os/Bottle.h>
#include <vorn/os/Network.h>
#include <vorn/os/Port.h>
#include <vorn/os/Property.h>

#include <gmock/gmock.h>

#include <chrono>
#include <functional>

namespace vorn::test {
namespace {

using namespace dev;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A test calls serve first, since it sets `board`, which callsSince reads. It then sends requests
// with ask and compares the reply with the calls the board has logged.
class ControlBoardTest : public testing::Test {
protected:
    ControlBoardTest() {
        // The entry is not removed after a test, so a later test in the same process finds it and
        // must not add a second one.
        if (Drivers::get().find("recording_board") == nullptr) {
            Drivers::get().add(
                new DriverCreatorOf<RecordingBoard>("recording_board", "controlboard", "RecordingBoard"));
        }
    }

    void serve(const std::string& options = "") {
        os::Property server = config("(device controlboard) (subdevice recording_board) (name /robot) " + options);
        // A failed ASSERT leaves only this helper, not the test that called it, and `board` is
        // then still null.
        ASSERT_TRUE(serverDriver.open(server));
        // The board is created while the driver opens, so it can be fetched only now.
        board = RecordingBoard::last();
    }

    /// The reply of the server's rpc port, as text, and what the board heard meanwhile.
    std::string ask(const std::string& request) {
        // The port is opened and connected at the first request and then reused, so the server has
        // to be up before the first ask.
        if (!rpc.isOpen) {
            EXPECT_TRUE(rpc.port.open("/tester"));
            EXPECT_TRUE(os::Network::connect("/tester", "/robot/rpc:i"));
            rpc.isOpen = true;
        }
        os::Bottle command(request);
        os::Bottle reply;
        EXPECT_TRUE(rpc.port.write(command, reply));
        return reply.toString();
    }

    // Takes the number of calls logged earlier and gives the later ones as a copy. `first` must
    // not exceed the current number of lines.
    std::vector<std::string> callsSince(std::size_t first) const {
        const std::vector<std::string> lines = board->calls.lines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
    }

    // Declared first and so destroyed last: the driver and the rpc port go away while the name
    // server is still running.
    RunningNameServer nameServer;
    PolyDriver serverDriver;
    RecordingBoard* board = nullptr;
    struct {
        os::Port port;
        bool isOpen = false;
    } rpc;
};

// A request with the call the board should log and the reply the client should get. An empty call
// means that nothing is logged, as for "[axes]" and "[encs]"; readings of all encoders are counted
// in encoderReadings instead, which the streaming test uses.
struct Exchange {
    std::string request;
    std::string call;
    std::string reply;
};

TEST_F(ControlBoardTest, EveryRequestReachesItsCallWithItsValues) {
    serve();
    // Each reading of a joint is its number plus 0.25, so 2.25 for joint 2 shows that the index
    // got through. The gains change order on the way: the board's fifth value travels last.
    // Sending (1 2 3 4 5 6 7) therefore gives the board 1 2 3 4 7 5 6, and a board with 1 2 3 4 5
    // 6 7 is read as (1 2 3 4 6 7 5).
    const Exchange table[] = {
        {"[get] [axes]", "", "[is] [axes] 4 [ok]"},
        {"[get] [enc] 2", "getEncoder(2)", "[is] [enc] 2.25 [ok]"},
        {"[get] [esp] 1", "getEncoderSpeed(1)", "[is] [esp] 1.25 [ok]"},
        {"[get] [eac] 1", "getEncoderAcceleration(1)", "[is] [eac] 1.25 [ok]"},
        {"[get] [ref] 3", "getReference(3)", "[is] [ref] 3.25 [ok]"},
        {"[get] [err] 0", "getError(0)", "[is] [err] 0.25 [ok]"},
        {"[get] [out] 0", "getOutput(0)", "[is] [out] 0.25 [ok]"},
        {"[get] [lim] 0", "getErrorLimit(0)", "[is] [lim] 0.25 [ok]"},
        {"[get] [vel] 0", "getRefSpeed(0)", "[is] [vel] 0.25 [ok]"},
        {"[get] [acc] 0", "getRefAcceleration(0)", "[is] [acc] 0.25 [ok]"},
        {"[get] [acu] 0", "getCurrent(0)", "[is] [acu] 0.25 [ok]"},
        {"[get] [pid] 1", "getPid(1)", "[is] [pid] (1.0 2.0 3.0 4.0 6.0 7.0 5.0) [ok]"},
        {"[get] [don] 1", "checkMotionDone(1)", "[is] [don] 1 [ok]"},
        {"[get] [llim] 2", "getLimits(2)", "[is] [llim] -2.0 2.0 [ok]"},
        {"[get] [name] 3", "getAxisName(3)", "[is] [name] joint3 [ok]"},
        {"[get] [dons]", "checkMotionDone()", "[is] [dons] 1 [ok]"},
        {"[get] [asta]", "getAmpStatus()", "[is] [asta] 40 [ok]"},
        {"[get] [encs]", "", "[is] [encs] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [esps]", "getEncoderSpeeds()", "[is] [esps] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [eacs]", "getEncoderAccelerations()", "[is] [eacs] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [refs]", "getReferences()", "[is] [refs] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [errs]", "getErrors()", "[is] [errs] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [outs]", "getOutputs()", "[is] [outs] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [lims]", "getErrorLimits()", "[is] [lims] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [vels]", "getRefSpeeds()", "[is] [vels] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [accs]", "getRefAccelerations()", "[is] [accs] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [acus]", "getCurrents()", "[is] [acus] (0.25 1.25 2.25 3.25) [ok]"},
        {"[get] [pids]", "getPids()",
         "[is] [pids] ((1.0 2.0 3.0 4.0 6.0 0.0 5.0) (1.0 2.0 3.0 4.0 6.0 1.0 5.0) (1.0 2.0 3.0 4.0 6.0 2.0 5.0) "
         "(1.0 2.0 3.0 4.0 6.0 3.0 5.0)) [ok]"},
        {"[set] [pos] 1 2.5", "positionMove(1 2.5)", "[ok]"},
        {"[set] [rel] 1 2.5", "positionRelative(1 2.5)", "[ok]"},
        {"[set] [vel] 1 2.5", "setRefSpeed(1 2.5)", "[ok]"},
        {"[set] [acc] 1 2.5", "setRefAcceleration(1 2.5)", "[ok]"},
        {"[set] [vmo] 1 2.5", "velocityMove(1 2.5)", "[ok]"},
        {"[set] [enc] 1 2.5", "setEncoder(1 2.5)", "[ok]"},
        {"[set] [ref] 1 2.5", "setReference(1 2.5)", "[ok]"},
        {"[set] [lim] 1 2.5", "setErrorLimit(1 2.5)", "[ok]"},
        {"[set] [maxc] 1 2.5", "setMaxCurrent(1 2.5)", "[ok]"},
        {"[set] [off] 1 0.5", "setOffset(1 0.5)", "[ok]"},
        {"[set] [pid] 2 (1 2 3 4 5 6 7)", "setPid(2 [1 2 3 4 7 5 6])", "[ok]"},
        {"[set] [llim] 2 -3 3", "setLimits(2 -3 3)", "[ok]"},
        {"[set] [ere] 3", "resetEncoder(3)", "[ok]"},
        {"[set] [sto] 3", "stop(3)", "[ok]"},
        {"[set] [aen] 3", "enableAmp(3)", "[ok]"},
        {"[set] [adi] 3", "disableAmp(3)", "[ok]"},
        {"[set] [ena] 3", "enablePid(3)", "[ok]"},
        {"[set] [dis] 3", "disablePid(3)", "[ok]"},
        {"[set] [res] 3", "resetPid(3)", "[ok]"},
        {"[set] [eres]", "resetEncoders()", "[ok]"},
        {"[set] [stos]", "stop()", "[ok]"},
        {"[set] [posd]", "setPositionMode()", "[ok]"},
        {"[set] [veld]", "setVelocityMode()", "[ok]"},
        {"[set] [poss] (1 2 3 4)", "positionMove(1 2 3 4)", "[ok]"},
        {"[set] [vmos] (5 6 7 8)", "velocityMove(5 6 7 8)", "[ok]"},
        {"[set] [rels] (1 2 3 4)", "positionRelative(1 2 3 4)", "[ok]"},
        {"[set] [vels] (1 2 3 4)", "setRefSpeeds(1 2 3 4)", "[ok]"},
        {"[set] [accs] (1 2 3 4)", "setRefAccelerations(1 2 3 4)", "[ok]"},
        {"[set] [encs] (1 2 3 4)", "setEncoders(1 2 3 4)", "[ok]"},
        {"[set] [refs] (1 2 3 4)", "setReferences(1 2 3 4)", "[ok]"},
        {"[set] [lims] (1 2 3 4)", "setErrorLimits(1 2 3 4)", "[ok]"},
        {"[set] [pids] ((1 2 3 4 5 6 7) (0) (0) (11 12 13 14 15 16 17))",
         "setPids([1 2 3 4 7 5 6] [11 12 13 14 17 15 16])", "[ok]"},
        {"[cald] 2", "done(2)", "[ok]"},
        {"[calj] 1 3 0.5 1.5 2.5", "calibrate2(1 3 0.5 1.5 2.5)", "[ok]"},
    };
    for (const Exchange& exchange : table) {
        // The log grows over the whole table, so each row looks only at what was added after this
        // count.
        const std::size_t before = board->calls.size();
        EXPECT_EQ(ask(exchange.request), exchange.reply) << exchange.request;
        const auto heard = callsSince(before);
        // Comparing the whole list also catches a request that reaches the board twice or sets off
        // another call besides its own.
        EXPECT_EQ(heard, exchange.call.empty() ? std::vector<std::string>{} : std::vector{exchange.call})
            << exchange.request;
    }
}

// A refused request must fail in three places at once: the reply is "[fail]", the server prints no
// "ok", and the board hears nothing. The list for "[rels]" has to cover all four joints, unlike
// the one for "[poss]", which the next test shortens on purpose.
TEST_F(ControlBoardTest, RefusesWhatItCannotCarryOut) {
    serve();
    // A short list would have the board read past its end; a word where a list belongs means nothing.
    for (const char* request : {"[set] [rels] (1 2)", "[set] [encs] 5", "[set] [pid] 1 7", "[set] [poss] 3",
                                "[set] [pids] ((1 2 3 4 5 6 7) 3 (0) (0))", "[set] [pids] ((0))", "[get] [what] 1",
                                "[set] [what]", "[fly]", "[cal]"}) {
        const std::size_t before = board->calls.size();
        EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ask(request), "[fail]") << request; }).find("ok"), std::string::npos);
        EXPECT_THAT(callsSince(before), IsEmpty()) << request;
    }
    // From here on the requests are well formed and the board itself reports failure, which has to
    // come back to the client for reading and setting alike.
    board->failing = true;
    EXPECT_EQ(ask("[get] [enc] 1"), "[fail]");
    EXPECT_EQ(ask("[set] [pos] 1 2"), "[fail]");
    // Parking answers ok whatever comes of it.
    EXPECT_EQ(ask("[park] 1"), "[ok]");
}

TEST_F(ControlBoardTest, KeepsTheTargetsOfPositionAndVelocityMovesApart) {
    serve();
    // The server remembers these targets, and later short lists are filled up from them.
    ask("[set] [poss] (1 2 3 4)");
    ask("[set] [vmos] (5 6 7 8)");
    const std::size_t before = board->calls.size();
    // Only the first joint is given, so the rest come from the last position targets: 9 2 3 4. If
    // both kinds of move shared one store, the velocities sent in between would show up here as 9
    // 6 7 8.
    EXPECT_EQ(ask("[set] [poss] (9)"), "[ok]");
    // Values beyond the four joints are dropped: of six, 10 to 13 reach the board.
    EXPECT_EQ(ask("[set] [vmos] (10 11 12 13 14 15)"), "[ok]");
    EXPECT_THAT(callsSince(before), ElementsAre("positionMove(9 2 3 4)", "velocityMove(10 11 12 13)"));
}

TEST_F(ControlBoardTest, SaysWhyItDoesNotOpen) {
    // Each row pairs options that must not open with a part of the message that explains why: no
    // subdevice, an unknown one, and one that exists but is of the wrong sort.
    const std::pair<const char*, const char*> table[] = {
        {"(device controlboard)", "\"--subdevice <name>\" not set for server_controlboard"},
        {"(device controlboard) (subdevice nothing_known)", "cannot make <nothing_known>"},
        {"(device controlboard) (subdevice test_grabber)",
         "subdevice <test_grabber> doesn't look like a control board"},
    };
    for (const auto& [text, complaint] : table) {
        os::Property options = config(text);
        PolyDriver driver;
        // `text` is a structured binding, which older language rules do not let a lambda capture
        // directly; the initialiser gives the lambda a variable of its own.
        EXPECT_THAT(stdoutOf([&, text = text] { EXPECT_FALSE(driver.open(options)) << text; }), HasSubstr(complaint));
    }
    // A port that is taken already.
    os::Port taken;
    // This is one of the names the server derives from "/robot". It has to be held while the
    // driver opens, and one port that cannot be had is enough to make the whole open fail.
    ASSERT_TRUE(taken.open("/robot/state:o"));
    os::Property options = config("(device controlboard) (subdevice test_motor) (name /robot)");
    PolyDriver driver;
    EXPECT_FALSE(driver.open(options));
}

TEST_F(ControlBoardTest, StreamsItsStateNoMoreOftenThanItsPeriod) {
    serve("(threadrate 20)");
    constexpr std::size_t kGaps = 20;
    // Twenty gaps lie between twenty-one readings, so the count has to pass kGaps, not just reach
    // it.
    ASSERT_TRUE(eventually([this] { return board->encoderReadings.count() > kGaps; }));
    // A reading comes a little after its cycle has started: the 1 % allows the first to be 4 ms late.
    EXPECT_GE(board->encoderReadings.meanGap(kGaps).count(), 0.99 * 20);
}

TEST_F(ControlBoardTest, CloseEndsTheStreamBeforeItReturns) {
    // The server is used directly, without a PolyDriver, so the options need no "device" entry and
    // the test calls close on the very object it checks.
    ServerControlBoard server;
    os::Property options = config("(subdevice recording_board) (name /robot)");
    ASSERT_TRUE(server.open(options));
    // Were the stream still going, it would write to ports that are being destroyed.
    EXPECT_THAT(stdoutOf([&] { EXPECT_TRUE(server.close()); }), HasSubstr("Server control board stopping"));
}

TEST_F(ControlBoardTest, AnswersHelpWithItsUsageThenOk) {
    serve();
    // Over a connection that takes one reply, the first entry is the reply.
    EXPECT_EQ(ask("[help]"), "\"[help]\"");

    // The usage list does not depend on a device, so the helper can answer for a server that was
    // never opened. Asking it directly shows the whole reply, which the connection above cuts to
    // one entry.
    ServerControlBoard unopened;
    CommandsHelper helper(&unopened);
    helper.initialize();
    os::Bottle reply;
    EXPECT_TRUE(helper.respond(os::Bottle("[help]"), reply));
    // "many" at 0, fifteen usage entries at 1 to 15, and "ok" at 16 make seventeen.
    ASSERT_EQ(reply.size(), 17);
    EXPECT_EQ(reply.get(0).toString(), "many");
    EXPECT_EQ(reply.get(15).toString(), "[get] [acus]");
    EXPECT_EQ(reply.get(16).toString(), "ok");
}

} // namespace
} // namespace vorn::test
