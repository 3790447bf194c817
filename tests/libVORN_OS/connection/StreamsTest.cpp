/*
 * Exercises real sockets, the faces that listen and accept, and the holder that lends out a
 * stream, mostly at their edges: the end of input, signals, closing from another thread and a lack
 * of descriptors. The fixture SocketStream connects a stream to a plain peer. Tests that could
 * block run one side in a second thread, and those about leaks compare the set of open descriptors
 * before and after. Some tests change state of the whole process, such as signal handlers or the
 * descriptor limit, or use the fixed port 10002.
 */
#include "Peers.h"
#include "support/Capture.h"
#include "support/Waiting.h"

#include <vorn/os/impl/FakeTwoWayStream.h>
#include <vorn/os/impl/ShiftStream.h>
#include <vorn/os/impl/SocketTwoWayStream.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <future>
#include <set>
#include <thread>

namespace vorn::test {
namespace {

using namespace os;
using namespace os::impl;

// Asks the system about each number, since fcntl fails on one that is not open. Descriptors from
// 256 upwards are not seen.
std::set<int> openDescriptors() {
    std::set<int> open;
    for (int descriptor = 0; descriptor < 256; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0) {
            open.insert(descriptor);
        }
    }
    return open;
}

// The connection is opened before it is accepted, which works in one thread because the system
// completes it in the listener's queue.
struct SocketStream : testing::Test {
    SocketStream() {
        EXPECT_EQ(stream.open(listener.getAddress()), 0);
        peer = listener.accept();
    }

    PlainListener listener;
    SocketTwoWayStream stream;
    PlainSocket peer;
};

TEST_F(SocketStream, KnowsBothEnds) {
    EXPECT_EQ(stream.getRemoteAddress(), listener.getAddress());
    EXPECT_EQ(stream.getLocalAddress().getName(), "127.0.0.1");
    EXPECT_NE(stream.getLocalAddress().getPort(), listener.getPort());
}

TEST_F(SocketStream, FailsToOpenWhereNobodyListens) {
    // The last port is out of range, but cut to 16 bits it would be the listener's own: with
    // 40000, 105536 becomes 40000 again. It has to be refused, not wrapped.
    for (const int port : {-1, 9, 65536 + listener.getPort()}) {
        SocketTwoWayStream other;
        EXPECT_EQ(other.open(Address("127.0.0.1", port)), -1) << port;
        EXPECT_FALSE(other.isOk());
    }
}

TEST_F(SocketStream, ReadsWholeBlocksOfAnySizeThenTheEnd) {
    const std::size_t lengths[] = {1, 7, 16383, 16384, 3, 16385, 500000, 2};
    std::string all;
    for (const std::size_t length : lengths) {
        all += std::string(length, static_cast<char>('a' + length % 23));
    }
    // A second thread sends, as the reads below must make room for over half a million bytes.
    const auto sent = std::async(std::launch::async, [&] {
        peer.send(all + "end");
        peer.close();
    });
    std::string received;
    for (const std::size_t length : lengths) {
        std::string block(length, '\0');
        ASSERT_EQ(stream.read(block), std::ssize(block));
        received += block;
    }
    EXPECT_TRUE(received == all);
    std::string tooLong(4, '\0');
    // Only the three bytes of "end" are left for a block of four. The first read gives 0 for the
    // end met too early, the next one -1.
    EXPECT_EQ(stream.read(tooLong), 0);
    EXPECT_EQ(stream.read(tooLong), -1);
}

TEST(SocketStreamEnd, OnlyAStreamToldSoStaysWritableOnceThePeerHasClosedItsHalf) {
    for (const bool writableAtEnd : {false, true}) {
        SCOPED_TRACE(writableAtEnd);
        const PlainListener listener;
        SocketTwoWayStream stream;
        ASSERT_EQ(stream.open(listener.getAddress()), 0);
        const PlainSocket peer = listener.accept();
        if (writableAtEnd) {
            // Set before the end is met, which is the moment that decides whether the stream
            // remains usable.
            stream.keepWritableAtEnd();
        }
        peer.send("ask");
        // Closes only the peer's sending half; it can still receive the answer.
        peer.finishSending();
        std::string block(4, '\0');
        EXPECT_EQ(stream.read(block), 0);
        EXPECT_EQ(stream.read(block), -1);
        EXPECT_EQ(stream.isOk(), writableAtEnd);
        stream.write("answer");
        stream.close();
        EXPECT_EQ(peer.receiveAll(), writableAtEnd ? "answer" : "");
    }
}

TEST_F(SocketStream, WriteCutShortBySignalsGoesOn) {
    struct sigaction action {};
    // Without SA_RESTART among the flags, a signal makes a blocked call return early, with an
    // error or with only part of the data written.
    action.sa_handler = [](int) {};
    sigaction(SIGUSR1, &action, nullptr);
    std::string content(12 << 20, '\0');
    for (std::size_t at = 0; at < content.size(); at += 1001) {
        content[at] = static_cast<char>(at % 127);
    }
    const std::string_view all = content;
    // An empty block between others checks that resuming in the middle of the list keeps its
    // place.
    const std::string_view blocks[] = {all.substr(0, 5), {}, all.substr(5, 7 << 20), all.substr(5 + (7 << 20))};
    std::jthread writer([&] { stream.writeBlocks(blocks); });
    std::string received;
    // 12 MiB divide evenly into 48 pieces of 262144 bytes, so the loop takes exactly the whole
    // content. The peer reads piece by piece, which keeps the writer blocked in between.
    for (int piece = 0; piece < 48; ++piece) {
        pthread_kill(writer.native_handle(), SIGUSR1);
        received += peer.receive(content.size() / 48);
    }
    EXPECT_TRUE(received == content);
}

TEST(SocketStreamOpen, EndsAtItsDeadlineThoughSignalsKeepCuttingItsWaitShort) {
    // A listener whose queue is full leaves a new connection hanging.
    const int full = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one, and getsockname tells which.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    ASSERT_EQ(bind(full, reinterpret_cast<const sockaddr*>(&where), length), 0);
    ASSERT_EQ(listen(full, 0), 0);
    ASSERT_EQ(getsockname(full, reinterpret_cast<sockaddr*>(&where), &length), 0);
    const int port = ntohs(where.sin_port);
    // Takes the place in the queue, and has to stay open for as long as the test needs it full.
    const PlainSocket queued = PlainSocket::connectTo(port);

    struct sigaction action {};
    action.sa_handler = [](int) {};
    struct sigaction before {};
    // The old handler is kept, because it is put back at the end.
    sigaction(SIGPROF, &action, &before);
    std::atomic<bool> ended = false;
    std::jthread connecting([&] {
        SocketTwoWayStream stream;
        EXPECT_NE(stream.open({"127.0.0.1", port}), 0);
        ended = true;
    });
    // As a profiler's ticks do.
    EXPECT_TRUE(eventually([&] {
        // A wait that started over with its full time after each signal would be put off again and
        // again. The handle stays valid after the thread's function ends, since the thread is
        // joined only below.
        pthread_kill(connecting.native_handle(), SIGPROF);
        return ended.load();
    }));
    // Joined before the old handler returns: by default SIGPROF ends the process, so none may
    // still be on its way to the thread.
    connecting.join();
    sigaction(SIGPROF, &before, nullptr);
    close(full);
}

TEST_F(SocketStream, WritingToAClosedPeerFailsWithoutASignal) {
    for (const std::size_t length : {1, 10000}) {
        SocketTwoWayStream other;
        ASSERT_EQ(other.open(listener.getAddress()), 0);
        listener.accept().close();
        const std::string block(length, 'x');
        // The first write can still succeed, because the system learns only from the peer's answer
        // that nobody reads. Hence the repeated tries. An unhandled SIGPIPE would end the whole
        // test program.
        EXPECT_TRUE(eventually([&] {
            other.writeLine(block);
            return !other.isOk();
        }));
    }
}

TEST_F(SocketStream, InterruptWakesAReadAndKeepsTheDescriptor) {
    const std::set<int> before = openDescriptors();
    auto byte = std::async(std::launch::async, [&] { return stream.read(); });
    // May come before or after the thread has begun to read; both have to give -1.
    stream.interrupt();
    EXPECT_EQ(byte.get(), -1);
    EXPECT_EQ(peer.receiveAll(), "");
    // The number stays taken until close(), so no other file can get it while a thread may still
    // be using it.
    EXPECT_EQ(openDescriptors(), before);
    stream.close();
    EXPECT_EQ(openDescriptors().size(), before.size() - 1);
}

TEST(Face, SocketsAreNeitherInheritedNorLeaked) {
    const std::set<int> before = openDescriptors();
    {
        const Receiver receiver;
        const Sender sender;
        // The receiver holds this port, so a second listener has to fail, and like the failed
        // connection below it must leave no descriptor behind.
        EXPECT_EQ(Carriers::listen({"127.0.0.1", Receiver::kPort}), nullptr);
        EXPECT_EQ(Carriers::connect({"127.0.0.1", 9}), nullptr);
        for (const int descriptor : openDescriptors()) {
            EXPECT_TRUE(before.contains(descriptor) || (fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0);
        }
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(Face, CloseWakesAReadAndFreesThePort) {
    const Address address("localhost", 10002);
    // Every round listens on the same port at once, though connections of the round before have
    // only just been closed.
    for (int round = 0; round < 100; ++round) {
        const auto face = Carriers::listen(address);
        ASSERT_NE(face, nullptr);
        const auto connection = face->write(address);
        ASSERT_NE(connection, nullptr);
        const auto accepting = std::async(std::launch::async, [&] {
            // Each accepted protocol is destroyed right away, which is what ends the read on the
            // connection below. The loop stops when close() makes read() give null.
            while (face->read() != nullptr) {
            }
        });
        EXPECT_EQ(connection->getInputStream().read(), -1);
        face->close();
        ASSERT_EQ(accepting.wait_for(kDeadline), std::future_status::ready);
        EXPECT_EQ(Carriers::connect(address), nullptr);
    }
}

TEST(Face, AShortageOfDescriptorsIsToldOnceEachTimeItBegins) {
#if defined(VORN_TYPE_CHECKS_NEED_DESCRIPTORS)
    GTEST_SKIP() << "The undefined-behaviour sanitizer checks an object's type with descriptors that a starved process "
                    "cannot have";
#endif
    const Address address("localhost", 10002, "tcp", "/p");
    const auto face = Carriers::listen(address);
    ASSERT_NE(face, nullptr);
    std::vector<std::unique_ptr<OutputProtocol>> waiting;
    // Connections must be waiting, or read() would block instead of failing for want of a
    // descriptor.
    for (int count = 0; count < 4; ++count) {
        waiting.push_back(face->write(address));
        ASSERT_NE(waiting.back(), nullptr);
    }
    rlimit usual{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &usual), 0);
    // The system gives the lowest free number, so with the limit there, no descriptor can be had.
    const auto starve = [&usual] {
        // A limit bounds the numbers and not the count: if dup gives 12, a limit of 12 allows only
        // 0 to 11, so the number just freed is out of reach too.
        const int lowestFree = dup(0);
        close(lowestFree);
        const rlimit none{static_cast<rlim_t>(lowestFree), usual.rlim_max};
        return setrlimit(RLIMIT_NOFILE, &none) == 0;
    };
    std::vector<std::unique_ptr<InputProtocol>> taken;
    const std::string said = stderrOf([&] {
        ASSERT_TRUE(starve());
        EXPECT_EQ(face->read(), nullptr);
        EXPECT_EQ(face->read(), nullptr);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
        // A successful accept ends the first shortage, so the next failure is reported again: four
        // failures, two lines.
        taken.push_back(face->read());
        ASSERT_TRUE(starve());
        EXPECT_EQ(face->read(), nullptr);
        EXPECT_EQ(face->read(), nullptr);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
    });
    EXPECT_NE(taken.front(), nullptr);
    const std::string line =
        "vorn: Cannot accept connections to /p at tcp://localhost:10002 for now: Too many open files; they wait in the "
        "queue until descriptors are freed\n";
    EXPECT_EQ(said, line + line);
}

TEST(Face, FakeOneNeedsNoNetworkAndCannotAccept) {
    const Address address("nowhere", 10002, "fake");
    const auto face = Carriers::listen(address);
    // Nothing listens on the real port, so the fake face has opened no socket.
    EXPECT_EQ(Carriers::connect({"127.0.0.1", 10002}), nullptr);
    const auto connection = face->write(address);
    EXPECT_TRUE(connection->open({"/a", "/b", "text"}));
    EXPECT_TRUE(connection->write(BufferedConnectionWriter(true)));
    // Runs in a child process, because the call ends the program.
    EXPECT_EXIT(face->read(), testing::ExitedWithCode(1), "vorn: FakeFace: not yet implemented");
}

TEST(ShiftStream, ActsAsTheHeldStreamOrAsNone) {
    StringInputStream copy;
    ShiftStream holder;
    holder.takeStream(std::make_unique<FakeTwoWayStream>(&copy));
    holder.getOutputStream().write("kept");
    EXPECT_TRUE(holder.isOk());

    // The stream lives on in the new owner, while the holder falls back to a stream that swallows
    // writes and reads as ended.
    const auto given = holder.giveStream();
    holder.getOutputStream().write("lost");
    EXPECT_TRUE(holder.isEmpty());
    EXPECT_FALSE(holder.isOk());
    EXPECT_EQ(holder.getInputStream().read(), -1);
    EXPECT_FALSE(holder.getRemoteAddress().isValid());
    EXPECT_EQ(holder.giveStream(), nullptr);
    EXPECT_EQ(copy.toString(), "kept");
}

} // namespace
} // namespace vorn::test
