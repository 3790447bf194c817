#include "VornPrograms.h"

#include "support/PlainSocket.h"
#include "support/Waiting.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/Port.h>

#include <gmock/gmock.h>

namespace vorn::test {
namespace {

using testing::HasSubstr;

class Messages : public WithNameServer {
protected:
    /// A "read" whose port is up.
    ChildProcess& reader(const std::string& port, std::initializer_list<std::string> more = {}) {
        std::vector<std::string> words = {"read", port};
        words.insert(words.end(), more);
        ChildProcess& child = *started.emplace_back(std::make_unique<ChildProcess>(withProgram(words)));
        EXPECT_TRUE(child.waitForErrors("Port " + port + " listening at")) << child.errors();
        return child;
    }

    static std::vector<std::string> withProgram(const std::vector<std::string>& words) {
        std::vector<std::string> command = {VORN_PROGRAM};
        command.insert(command.end(), words.begin(), words.end());
        return command;
    }
};

TEST_F(Messages, VerbatimLinesArriveUnchangedAndEndTheReader) {
    ChildProcess& read = reader("/in");
    const std::string lines = "hello world\n\tindented\n\x1b[1mbold\x1b[0m\nUmlaut \xc3\xbc\n\x04control\n(half";
    const Finished write = runVorn({"write", "/out", "/in", "verbatim"}, lines);
    EXPECT_EQ(write.status, 0) << write.errors;
    EXPECT_EQ(read.wait(), 0);
    EXPECT_EQ(read.output(), lines + "\n");
}

TEST_F(Messages, ListLinesArriveAsBottlesUntilAControlCharacter) {
    ChildProcess& read = reader("/in");
    // The pair of an integer 1 and a string ends a reader also in list mode.
    const Finished write = runVorn({"write", "/out", "/in"}, "1 2 3\n\t(a b) \"c d\"\n2 shown\n1 end");
    EXPECT_EQ(write.status, 0);
    EXPECT_EQ(read.wait(), 0);
    EXPECT_EQ(read.output(), "1 2 3\n(a b) \"c d\"\nshown\n");

    ChildProcess& stopped = start({"write", "/out2"});
    ASSERT_TRUE(stopped.write("one\n\x04stop\n"));
    EXPECT_EQ(stopped.wait(), 0) << "a control character ends the input while more may come";
}

TEST_F(Messages, ReadConnectsFromASourceAndShowsEnvelopes) {
    os::Port source;
    ASSERT_TRUE(source.open("/source"));
    os::Bottle envelope("7 stamp");
    source.setEnvelope(envelope);
    ChildProcess& read = reader("/in", {"envelope", "/source"});
    ASSERT_TRUE(eventually([&source] { return source.getOutputCount() == 1; }));
    os::Bottle message("42");
    source.write(message);
    os::Bottle end("1 end");
    source.write(end);
    EXPECT_EQ(read.wait(), 0);
    EXPECT_EQ(read.output(), "7 stamp 42\n");
}

TEST_F(Messages, PortsThatCannotOpenFail) {
    // Every number that the name server hands out next is taken.
    std::vector<std::unique_ptr<PlainListener>> busy;
    for (int port = 10002; port < 10100; port += 10) {
        busy.push_back(std::make_unique<PlainListener>(port));
    }
    for (const auto& [words, input] : {std::pair{vorn({"read", "/in"}), ""},
                                       {vorn({"write", "/out"}), "1\n"},
                                       {vorn({"readwrite", "/in", "/out"}), "1\n"},
                                       {vorn({"rpcserver", "/srv"}), ""},
                                       {vorn({"forward", "/fw", "/srv"}), ""},
                                       {vorn({"run", "--server", "/runner"}), ""}}) {
        ChildProcess child(words);
        child.write(input);
        child.closeInput();
        EXPECT_EQ(child.wait(), 1) << words[1];
    }
    const Finished noArguments = runVorn({"read"});
    EXPECT_EQ(noArguments.status, 1);
    EXPECT_EQ(noArguments.errors, "Please supply the port name\n");
}

TEST_F(Messages, RpcTalksToAnRpcServer) {
    ChildProcess& server = start({"rpcserver", "/srv"});
    ASSERT_TRUE(server.write("pong 1\n(two parts)\n"));
    waitFor("/srv");
    const Finished rpc = runVorn({"rpc", "/srv"}, "ping 1\nping \"last\"");
    EXPECT_EQ(rpc.status, 0) << rpc.errors;
    EXPECT_THAT(rpc.output, HasSubstr("RPC connection to /srv at tcp://127.0.0.1:"));
    EXPECT_THAT(rpc.output, HasSubstr("(connection name anon_rpc)\nResponse: pong 1\nResponse: (two parts)\n"));
    EXPECT_TRUE(server.waitForOutput("Message: ping 1\n"));
    EXPECT_TRUE(server.waitForOutput("Message: ping last\n"));
}

TEST_F(Messages, ForwardRelaysRequestsAndReplies) {
    ChildProcess& server = start({"rpcserver", "/srv"});
    ASSERT_TRUE(server.write("answer\n"));
    waitFor("/srv");
    ChildProcess& forward = start({"forward", "/fw", "/srv"});
    ASSERT_TRUE(eventually([] { return runVorn({"exists", "/fw", "/srv"}).status == 0; }));
    const Finished rpc = runVorn({"rpc", "/fw"}, "question\n");
    EXPECT_THAT(rpc.output, HasSubstr("Response: answer\n"));
    EXPECT_TRUE(forward.waitForOutput("in [question] out [answer]\n"));
}

TEST_F(Messages, RpcWithoutATargetFails) {
    const Finished rpc = runVorn({"rpc", "/nobody"}, "hello\n");
    EXPECT_EQ(rpc.status, 1);
    EXPECT_THAT(rpc.errors, HasSubstr("could not find port"));
}

} // namespace
} // namespace vorn::test
