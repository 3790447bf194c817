#include "support/Suite.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/StreamConnectionReader.h>
#include <vorn/sig/Vector.h>

#include <msgpack.hpp>

#include <malloc.h>

#include <numeric>

namespace vorn::bench {
namespace {

constexpr int kDoubles = 100;

/// Carries messages from a writer to a reader through memory, reusing its buffers as a connection does.
class Loopback {
public:
    explicit Loopback(bool textMode = false) : writer(textMode) {}

    bool carry(os::PortWriter& from, os::PortReader& to) {
        writer.clear();
        from.write(writer);
        stream.reset();
        for (const std::string_view block : writer.blocks()) {
            stream.add(block);
        }
        reader.reset(stream, nullptr, route, stream.toString().size(), writer.isTextMode());
        return to.read(reader);
    }

private:
    os::impl::BufferedConnectionWriter writer;
    os::impl::StringInputStream stream;
    os::impl::StreamConnectionReader reader;
    os::impl::Route route;
};

os::Bottle bottleOf(int count) {
    os::Bottle bottle;
    for (int i = 0; i < count; ++i) {
        bottle.addDouble(i % kDoubles + 0.5);
    }
    return bottle;
}

void msgpackDoubles(benchmark::State& state) {
    std::vector<double> sent(kDoubles);
    std::iota(sent.begin(), sent.end(), 0.5);
    std::vector<double> received;
    msgpack::sbuffer buffer;
    for ([[maybe_unused]] auto iteration : state) {
        buffer.clear();
        msgpack::pack(buffer, sent);
        msgpack::unpack(buffer.data(), buffer.size()).get().convert(received);
        benchmark::DoNotOptimize(received.data());
    }
}

template <typename Message>
void roundTrip(benchmark::State& state, Message sent, bool textMode = false) {
    Loopback loopback(textMode);
    Message received;
    for ([[maybe_unused]] auto iteration : state) {
        if (!loopback.carry(sent, received)) {
            state.SkipWithError("the message did not arrive");
        }
    }
}

/// `count` doubles, in as many messages of `each`, every one read into a new bottle. The bottles are kept until all
/// have arrived, so that both ways of cutting the doubles hold the same memory at once. With `fromTrimmedHeap`, the
/// C library gives back what it can to the kernel before each run, untimed, so that every run starts alike.
void intoNewBottles(benchmark::State& state, int count, int each, bool textMode, bool fromTrimmedHeap = false) {
    Loopback loopback(textMode);
    os::Bottle sent = bottleOf(each);
    for ([[maybe_unused]] auto iteration : state) {
        if (fromTrimmedHeap) {
            state.PauseTiming();
            malloc_trim(0);
            state.ResumeTiming();
        }
        std::vector<os::Bottle> received(count / each);
        for (os::Bottle& bottle : received) {
            if (!loopback.carry(sent, bottle)) {
                state.SkipWithError("the message did not arrive");
            }
        }
    }
}

} // namespace

void define(Suite& suite) {
    suite.time("msgpack", msgpackDoubles);
    suite.time("vector", [](auto& state) { roundTrip(state, sig::Vector(kDoubles)); });
    suite.time("bottle", [](auto& state) { roundTrip(state, bottleOf(kDoubles)); });
    suite.time("new bottle", [](auto& state) { intoNewBottles(state, kDoubles, kDoubles, false); });
    suite.compare("Vector of 100 doubles / msgpack", "vector", "msgpack", 1.0);
    suite.compare("Bottle of 100 doubles / msgpack", "bottle", "msgpack", 4.0);
    suite.compare("Bottle of 100 doubles, read into a new one / msgpack", "new bottle", "msgpack", 8.0);

    // Linear cost gives a ratio near 1, apart from what the caches no longer hold; quadratic cost would give 10.
    // A million doubles hold some 80 MB in small blocks, which the C library gives back to the kernel once they are
    // freed, and which the next run faults in again page by page. Bottles of 100,000 read one after another would
    // reuse the same 8 MB instead, and the ratio would measure the kernel's page faults rather than the bottles. Held
    // at once, they are given back only in some runs, depending on what ran before; so both ways start each run from
    // a heap given back to the kernel, and both pay for the faults.
    constexpr int kMillion = 1'000'000;
    for (const bool text : {false, true}) {
        const std::string form = text ? "text" : "binary";
        suite.time(form + " whole", [text](auto& state) { intoNewBottles(state, kMillion, kMillion, text, true); });
        suite.time(form + " tenths",
                   [text](auto& state) { intoNewBottles(state, kMillion, kMillion / 10, text, true); });
        suite.compare("Bottle of a million, " + form + " / ten of 100,000", form + " whole", form + " tenths", 2.0);
    }
}

} // namespace vorn::bench
