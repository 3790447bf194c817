/*
 * Runs the shared-memory carrier over real sockets and real ring files, in a temporary folder of
 * each test's own. Bytes travel through one ring file per direction, named after a port and a
 * generation, while sockets carry the handshake. Pair joins two real ends for tests of order,
 * growth and closing. Handshake keeps the real receiver and plays the sender by hand, so that a
 * test can plant files, stop halfway or cut a ring. A played handshake has a fixed order:
 * connect(), then the sender's ring file, then greet().
 */
#include "libVORN_OS/connection/Peers.h"
#include "support/Capture.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/Text.h>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using namespace os::impl;
using testing::HasSubstr;

// Generations count from 0 and go up by one when a ring moves to a larger file: port 10002 gives
// SHMEM_FILE_10002_0, then SHMEM_FILE_10002_1.
std::string ringName(int port, int generation) { return concat("SHMEM_FILE_", port, '_', generation); }

/// The file of a ring that holds these bytes.
std::string ringImage(std::string_view bytes, int size = 4096) {
    // Seven four-byte ints make the 28-byte header. For "one" they are 0, 4096, 0, 3, 0, 3, 0: the
    // size is at offset 4, the write position at 12, the read position at 16 and the count of
    // available bytes at 20. A first int of 1 tells of a move to the next file, whose size is the
    // third int.
    const int length = static_cast<int>(bytes.size());
    // `bytes` must not be longer than `size`: a negative count would convert to a huge one, and
    // std::string would throw.
    return concat(ints({0, size, 0, length, 0, length, 0}), bytes, std::string(size - length, '\0'));
}

/// A hold on a file that outlasts its name, as a peer keeps the ring that it made.
struct Held {
    // Has to run while the file still has its name, so before greet(): the reader of a ring
    // removes the name once it has the file.
    explicit Held(const std::string& path) : handle(::open(path.c_str(), O_RDWR)) { EXPECT_GE(handle, 0) << path; }
    ~Held() { ::close(handle); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // The file changes under whoever has it mapped: on POSIX systems, touching a mapped page past
    // the new end raises SIGBUS.
    void cutTo(off_t length) const { EXPECT_EQ(::ftruncate(handle, length), 0); }
    int headerField(int offset) const {
        std::string bytes(4, '\0');
        EXPECT_EQ(::pread(handle, bytes.data(), bytes.size(), offset), 4);
        return NetType::fromNetInt32(bytes);
    }
    void setHeaderField(int offset, int value) const {
        EXPECT_EQ(::pwrite(handle, ints({value}).data(), 4, offset), 4);
    }

    const int handle;
};

class Shmem : public testing::Test {
protected:
    // The carrier's files go to TMPDIR, so pointing it at `folder` lets a test list every ring
    // file. The destructor sets the old path again, even if the variable was unset before.
    Shmem() { setenv("TMPDIR", folder.path().c_str(), 1); }
    ~Shmem() override { setenv("TMPDIR", outerFolder.c_str(), 1); }

    // Declared first and read before the constructor's body changes TMPDIR; afterwards the same
    // call would give the test's own folder.
    const std::string outerFolder = fs::temp_directory_path();
    const TempFolder folder;
};

/// Both ends of a connection.
struct Pair {
    Pair() {
        // Each side's open() waits for the other, so the two must run at the same time; one after
        // the other on this thread they would block.
        auto opening = std::async(std::launch::async, [this] { return receiver->open("/b"); });
        EXPECT_TRUE(sender->open({"/a", "/b", "shmem"}));
        EXPECT_TRUE(opening.get());
    }

    // A read that ends early or fails gives "failed", which no test here sends as its data.
    std::string receive(std::size_t length) const {
        std::string bytes(length, '\0');
        return receiver->getInputStream().read(bytes) == std::ssize(bytes) ? bytes : "failed";
    }

    // Members are made in this order: the port must listen before connect() reaches it, and read()
    // then takes up that connection. The port is fixed, so the tests keep one Pair at a time.
    std::unique_ptr<Face> face = Carriers::listen({"127.0.0.1", 10002});
    std::unique_ptr<OutputProtocol> sender = Carriers::connect({"127.0.0.1", 10002});
    std::unique_ptr<InputProtocol> receiver = face->read();
};

/// Our receiving side in its handshake with a sender that is played by hand.
struct Handshake : Receiver {
    // open() already runs in `opened` when this body starts. The receiver answers with eight
    // bytes, two letters, a four-byte port and two letters, hence substr(2, 4). That port is where
    // it waits for the second connection.
    Handshake() {
        peer.send(framed(7791) + senderName("/a"));
        port = NetType::fromNetInt32(peer.receive(8).substr(2, 4));
    }

    void connect() { second = PlainSocket::connectTo(port); }
    // The sender's ring is named after the local port of `second`, so connect() must come first.
    // The receiver's own ring is named after `port`.
    std::string sendersRing(int generation = 0) const { return ringName(second.getLocalPort(), generation); }
    // Sends the eight bytes that a real sender sends at this point. It can be called once, because
    // get() uses up the future.
    bool greet() {
        second.send(ints({0, 4096}));
        return opened.get();
    }

    // Uses `protocol` of the base, which is made earlier and destroyed later. The destructor of
    // this future waits for open() to end, after `second` below has been closed.
    std::future<bool> opened = std::async(std::launch::async, [this] { return protocol->open("/b"); });
    int port = 0;
    PlainSocket second;
};

TEST_F(Shmem, GrowsIntoPrivateFilesThatGoOnceTheReaderHasThem) {
    const Pair pair;
    EXPECT_TRUE(fs::is_empty(folder.path()));
    pair.sender->getOutputStream().write("left behind");
    pair.sender->getOutputStream().write(std::string(10000, 'x'));

    const fs::path file = *fs::directory_iterator(folder.path());
    EXPECT_THAT(file.filename().string(), testing::MatchesRegex("SHMEM_FILE_[0-9]+_1"));
    // The header takes 28 bytes. The new ring has the old 4096 plus twice the 10000 that did not
    // fit, and the 11 bytes of "left behind" must still be read ahead of them.
    EXPECT_EQ(fs::file_size(file), 28U + 4096 + 20000);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(pair.receive(10011), "left behind" + std::string(10000, 'x'));
    EXPECT_TRUE(fs::is_empty(folder.path()));

    // Neither write fits the ring before it, and nobody reads, so close() has to remove files that
    // the reader never opened.
    pair.sender->getOutputStream().write(std::string(30000, 'y'));
    pair.sender->getOutputStream().write(std::string(300000, 'z'));
    pair.sender->close();
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(Shmem, KeepsTheOrderOfBytesThroughWrapsAndGrowth) {
    std::minstd_rand random(1);
    std::string bytes(4'000'000, '\0');
    // std::ref makes the engine itself advance; a copy would leave `random` at its seed, and the
    // lengths below would repeat the same sequence. From here on the writing thread alone uses it.
    std::ranges::generate(bytes, std::ref(random));
    const Pair pair;
    std::atomic<std::size_t> received = 0;
    const std::jthread writing([&] {
        for (std::size_t sent = 0; sent < bytes.size();) {
            // Blocks grow with progress, from at most 100 bytes at the start to at most 100100
            // after 3000000, so the ring has to grow again and again. substr() clips the last
            // block.
            const std::size_t length = 1 + random() % (100 + sent / 30);
            pair.sender->getOutputStream().write(std::string_view(bytes).substr(sent, length));
            sent += length;
            // Staying close to the reader makes the ring wrap.
            EXPECT_TRUE(eventually([&] { return sent < received + 3000 + sent / 10; }));
        }
    });
    std::string copy;
    // The total is a multiple of 1000, so the last read is full too. The writer may run 3000 bytes
    // ahead, more than one such read, so the two cannot wait for each other.
    while (received < bytes.size()) {
        copy += pair.receive(1000);
        received += 1000;
    }
    EXPECT_TRUE(copy == bytes);
}

TEST_F(Shmem, ClosingEndsThePeersCallsButNotBeforeItHasTheLastBytes) {
    const Pair pair;
    pair.sender->getOutputStream().write("last");
    pair.sender->close();
    EXPECT_EQ(pair.receive(4), "last");
    // A write returns no result; its failure shows in checkStreams().
    pair.receiver->getOutputStream().write("too late");
    EXPECT_FALSE(pair.receiver->checkStreams());
    EXPECT_EQ(pair.receive(1), "failed");
}

TEST_F(Shmem, InterruptEndsTheWaitsOfBothSides) {
    {
        const Pair pair;
        auto reading = std::async(std::launch::async, [&] { return pair.receive(1); });
        auto answering = std::async(std::launch::async, [&] { return pair.sender->getInputStream().read(); });
        // The timeout shows that the read really waits before the interrupt comes.
        EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout);
        pair.receiver->interrupt();
        EXPECT_EQ(reading.get(), "failed");
        EXPECT_EQ(answering.get(), -1);
    }
    // Here open() still waits for the second connection, which is never made.
    Handshake silent;
    silent.protocol->interrupt();
    EXPECT_FALSE(silent.opened.get());
}

TEST_F(Shmem, ReceiverOutlivesASenderThatDiesAtAnyStep) {
    const std::function<void(Handshake&)> steps[] = {
        [](Handshake& sender) { sender.connect(); },
        [&](Handshake& sender) { folder.write(sender.sendersRing(), ringImage("half")); },
        [](Handshake& sender) { sender.second.send(ints({0})); },
        [](Handshake& sender) { sender.second.send(ints({4096})); },
        [&](Handshake& sender) { folder.write(sender.sendersRing(1), ""); },
    };
    // Round `done` takes the first `done` steps and then dies, from none to all five, hence the
    // `<=`.
    for (std::size_t done = 0; done <= std::size(steps); ++done) {
        Handshake sender;
        std::for_each_n(steps, done, [&](const auto& step) { step(sender); });
        sender.peer.close();
        sender.second.close();
        std::string block(8, '\0');
        // open() may succeed, but no read may: the ring holds the four bytes of "half" and the
        // block wants eight. The folder must end empty even when a next generation was planted
        // without being announced.
        EXPECT_FALSE(sender.opened.get() && sender.protocol->getInputStream().read(block) > 0) << done;
        EXPECT_TRUE(fs::is_empty(folder.path())) << done;
    }
}

TEST_F(Shmem, ReceiverGivesASenderThatNeverMeetsItTheTimeOfABinaryStart) {
    const std::function<void(Handshake&)> steps[] = {
        [](Handshake& /*sender*/) {},
        [](Handshake& sender) { sender.connect(); },
        [](Handshake& sender) { sender.second.send(ints({0})); },
    };
    for (const auto& step : steps) {
        Handshake sender;
        step(sender);
        // The first connection stays open, as that of a sender that is alive would.
        const bool ended = sender.opened.wait_for(kDeadline) == std::future_status::ready;
        // Without the interrupt, a receiver that waits for ever would hang the test in get()
        // instead of failing it.
        if (!ended) {
            sender.protocol->interrupt();
        }
        EXPECT_TRUE(ended);
        EXPECT_FALSE(sender.opened.get());
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

TEST_F(Shmem, SenderOutlivesAReceiverThatDiesInTheHandshake) {
    const auto logOfOpening = [](int port, const std::function<void(Sender&)>& die) {
        Sender sender;
        // The answer can go out before open() is called, since the socket holds it until it is
        // read.
        sender.peer.send(framed(port));
        return stderrOf([&] {
            const std::jthread receiver([&] { die(sender); });
            EXPECT_FALSE(sender.protocol->open({"/a", "/b", "shmem"}));
        });
    };
    EXPECT_THAT(logOfOpening(9, [](Sender&) {}), HasSubstr("ShmemHybridStream client returned -1"));
    const PlainListener listener;
    // The accepted socket is a temporary: it closes after the eight bytes are read, so the
    // sender's wait for a reply sees the end of the stream.
    const auto afterGreeting = [&](Sender&) { EXPECT_EQ(listener.accept().receive(8), ints({0, 4096})); };
    EXPECT_THAT(logOfOpening(listener.getPort(), afterGreeting), HasSubstr("Socket returned 0"));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(Shmem, ReplacesAStaleFileAndFollowsNoLink) {
    const std::string victim = folder.write("victim", ringImage("secret"));
    for (const std::string_view planted : {"stale", "link for the receiver", "link for the sender"}) {
        Handshake sender;
        sender.connect();
        if (planted == "link for the sender") {
            fs::create_symlink(victim, folder.path(sender.sendersRing()));
        } else {
            folder.write(sender.sendersRing(), ringImage(""));
        }
        if (planted == "link for the receiver") {
            fs::create_symlink(victim, folder.path(ringName(sender.port, 0)));
        } else {
            // A hard link shares the victim's contents, so a receiver that reused the file instead
            // of replacing it would change them. A symbolic link under either name must make the
            // handshake fail.
            fs::create_hard_link(victim, folder.path(ringName(sender.port, 0)));
        }
        EXPECT_EQ(sender.greet(), planted == "stale") << planted;
        sender.protocol->getOutputStream().write("overwritten");
        EXPECT_EQ(folder.read("victim"), ringImage("secret")) << planted;
    }
}

TEST_F(Shmem, TrustsNoHeaderField) {
    // `firstByte` is what the first read gives, or -1. The first case can expect 'x' wherever its
    // positions are taken to be, because the whole ring is filled with it; the second claims 4097
    // bytes in a ring of 4096.
    const struct {
        const char* name;
        std::string header;
        std::string nextFile;
        int firstByte;
    } cases[] = {
        {"wild size and positions", ints({0, -1, -1, -1, 1 << 30, 1, -1}), "", 'x'},
        {"more available than fits", ints({0, 1 << 30, 0, 0, 0, 4097, 0}), "", -1},
        {"a good next generation", ints({1, 4096, 8192, 0, 0, 0, 0}), ringImage("y", 8192), 'y'},
        {"a file shorter than announced", ints({1, 4096, 1 << 30, 0, 0, 0, 0}), ringImage("y", 8192), -1},
        {"a ring of no size", ints({1, 4096, 0, 0, 0, 0, 0}), ints({0, 0, 0, 0, 0, 1, 0}), -1},
    };
    for (const auto& [name, header, nextFile, firstByte] : cases) {
        Handshake sender;
        sender.connect();
        folder.write(sender.sendersRing(0), header + std::string(4096, 'x'));
        folder.write(sender.sendersRing(1), nextFile);
        ASSERT_TRUE(sender.greet());
        EXPECT_EQ(sender.protocol->getInputStream().read(), firstByte) << name;
    }

    Handshake sender;
    sender.connect();
    folder.write(sender.sendersRing(), ringImage(""));
    ASSERT_TRUE(sender.greet());
    // Opening for both reading and writing keeps the contents, so just the 28 header bytes change.
    // The temporary stream is flushed as this statement ends, before the write below.
    std::fstream(folder.path(ringName(sender.port, 0))) << ints({0, -1, 0, 1 << 30, 0, -1, 0});
    sender.protocol->getOutputStream().write("anything");
    EXPECT_FALSE(sender.protocol->checkStreams());
}

TEST_F(Shmem, APeerThatCutsARingShortFailsOnlyItsOwnConnection) {
    constexpr int kRing = 1 << 20;
    constexpr int kAvailableField = 20;
    constexpr int kTailField = 12;
    {
        SCOPED_TRACE("the ring it reads");
        Handshake sender;
        sender.connect();
        folder.write(sender.sendersRing(), ringImage("one"));
        const Held ring(folder.path(sender.sendersRing()));
        ASSERT_TRUE(sender.greet());
        std::string block(3, '\0');
        ASSERT_EQ(sender.protocol->getInputStream().read(block), 3);
        ring.cutTo(0);
        EXPECT_EQ(sender.protocol->getInputStream().read(), -1);
        EXPECT_FALSE(sender.protocol->checkStreams());
    }
    // The second write fits the ring, or moves to a larger one: that move is told in the cut ring, where the reader
    // never learns of it.
    for (const auto& [trace, next] :
         {std::pair<const char*, std::string>{"the ring it writes", "two"},
          std::pair<const char*, std::string>{"the ring it writes, as it grows", std::string(10000, 'x')}}) {
        SCOPED_TRACE(trace);
        Handshake sender;
        sender.connect();
        folder.write(sender.sendersRing(), ringImage(""));
        ASSERT_TRUE(sender.greet());
        sender.protocol->getOutputStream().write("one");
        // The receiver's ring still has its name, because the sender played here never opens it.
        fs::resize_file(folder.path(ringName(sender.port, 0)), 0);
        sender.protocol->getOutputStream().write(next);
        EXPECT_FALSE(sender.protocol->checkStreams());
    }
    {
        SCOPED_TRACE("in the middle of a long block");
        Handshake sender;
        sender.connect();
        folder.write(sender.sendersRing(), ints({1, 4096, kRing, 0, 0, 0, 0}) + std::string(4096, '\0'));
        folder.write(sender.sendersRing(1), ringImage(std::string(kRing / 2, 'x'), kRing));
        const Held ring(folder.path(sender.sendersRing(1)));
        ASSERT_TRUE(sender.greet());
        // Asks for 1048576 bytes where 524288 are there: the reader takes those and then waits in
        // the middle of the block.
        auto reading = std::async(std::launch::async, [&] {
            std::string block(kRing, '\0');
            return sender.protocol->getInputStream().read(block);
        });
        ASSERT_TRUE(eventually([&] { return ring.headerField(kAvailableField) == 0; }));
        // The reader now stands at 524288, past the new end at 262144. The header is then made to
        // tell of a second half, whose end wraps to position 0. The available count comes last,
        // when the rest is in place.
        ring.cutTo(kRing / 4);
        ring.setHeaderField(kTailField, 0);
        ring.setHeaderField(kAvailableField, kRing / 2);
        EXPECT_EQ(reading.get(), -1);
    }

    const Pair pair;
    pair.sender->getOutputStream().write("still served");
    EXPECT_EQ(pair.receive(12), "still served");
}

} // namespace
} // namespace vorn::test
