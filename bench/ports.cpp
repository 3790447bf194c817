// Two ports on the loopback interface, against a bare socket pair and against ZeroMQ.

#include "support/PortTraffic.h"

#include <zmq.h>

#include <thread>

namespace vorn::bench {
namespace {

/// A request and an 8-byte answer over REQ and REP sockets, each in a context of its own as two programs would have.
void zeroMq(benchmark::State& state, std::size_t length) {
    void* const serverContext = zmq_ctx_new();
    void* const clientContext = zmq_ctx_new();
    void* const server = zmq_socket(serverContext, ZMQ_REP);
    void* const client = zmq_socket(clientContext, ZMQ_REQ);
    // The address is fixed, so the port has to be free again before the next run binds it. The
    // shutdown at the end sees to that.
    zmq_bind(server, "tcp://127.0.0.1:9100");
    zmq_connect(client, "tcp://127.0.0.1:9100");

    // A ZeroMQ socket must not be used by two threads at once. After the bind, this thread alone
    // uses the server socket, and it also closes it.
    std::jthread answering([server] {
        const char answer[kAnswerLength] = {};
        zmq_msg_t request;
        zmq_msg_init(&request);
        // Fails with a negative result once the server's context is terminated, which is how the
        // loop ends.
        while (zmq_msg_recv(&request, server, 0) >= 0) {
            zmq_send(server, answer, sizeof answer, 0);
        }
        zmq_msg_close(&request);
        zmq_close(server);
    });

    const std::string payload(length, 'x');
    const auto exchange = [&] {
        char answer[kAnswerLength];
        // The const variant does not copy the payload, so the string has to stay unchanged and
        // alive until the message is gone. It outlives both contexts' termination.
        zmq_send_const(client, payload.data(), payload.size(), 0);
        zmq_recv(client, answer, sizeof answer, 0);
    };
    // One exchange before timing, so that connecting and the handshake are not measured.
    exchange();
    for ([[maybe_unused]] auto iteration : state) {
        exchange();
    }
    // The order matters. Terminating a context blocks until its sockets are closed, so the client
    // is closed first. Terminating the server's context wakes the answering thread, which closes
    // its own socket and so lets the call return.
    zmq_close(client);
    zmq_ctx_term(clientContext);
    zmq_ctx_term(serverContext);
}

/// One iteration is one message on one output.
void fanOut(benchmark::State& state, int outputs) {
    PortTraffic traffic("tcp", kSmallLength, outputs);
    // One send reaches every output, so it counts as that many iterations. With 64 outputs, a send
    // of 64 us is reported as 1 us a message, which can stand beside the time for a single output.
    while (state.KeepRunningBatch(outputs)) {
        traffic.send();
    }
}

} // namespace

void define(Suite& suite) {
    // The names built here, such as `tcp small`, are the ones that the comparisons below refer to.
    for (const auto& [size, length] : {std::pair{"small", kSmallLength}, std::pair{"large", kLargeLength}}) {
        const std::string name = size;
        suite.time("bare " + name, [length = length](benchmark::State& state) { bareExchanges(state, length); });
        suite.time("zmq " + name, [length = length](benchmark::State& state) { zeroMq(state, length); });
        suite.time("tcp " + name, [length = length](benchmark::State& state) { portMessages(state, "tcp", length); });
    }
    suite.time("request", [](benchmark::State& state) {
        PortTraffic traffic("tcp", kSmallLength);
        for ([[maybe_unused]] auto iteration : state) {
            traffic.request();
        }
    });
    // Nothing comes back on this connection, which makes it the counterpart of the fast_tcp stream
    // rather than of the exchanges above.
    suite.time("bare stream", [](benchmark::State& state) { bareStream(state, kSmallLength); });
    suite.time("stream", [](benchmark::State& state) { portMessages(state, "fast_tcp", kSmallLength); });
    suite.time("64 outputs", [](benchmark::State& state) { fanOut(state, 64); });

    suite.compare("64 bytes over tcp, against a bare socket", "tcp small", "bare small", 1.3);
    suite.compare("  against ZeroMQ", "tcp small", "zmq small", 1.0);
    suite.compare("a request and its reply, against a bare socket", "request", "bare small", 1.5);
    suite.compare("  against ZeroMQ", "request", "zmq small", 1.0);
    suite.compare("921,600 bytes over tcp, against a bare socket", "tcp large", "bare large", 1.5);
    suite.compare("  against ZeroMQ", "tcp large", "zmq large", 1.0);
    suite.compare("a stream of 64 bytes over fast_tcp, against a bare send each", "stream", "bare stream", 1.5);
    suite.compare("an output among 64, against a single one", "64 outputs", "tcp small", 1.3);
}

} // namespace vorn::bench
