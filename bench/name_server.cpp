// What a query costs the name server as its registry grows.

#include "support/Suite.h"

#include <vorn/os/impl/NameServer.h>

#include <algorithm>
#include <random>

namespace vorn::bench {

namespace {

using namespace os::impl;

/// Asks for every name in turn, in a mixed order, so that the large registry cannot live off a few cached entries.
void query(benchmark::State& state, int nameCount) {
    const Address remote("10.0.0.5", 4242);
    NameServer server;
    std::vector<std::string> requests;
    for (int i = 0; i < nameCount; ++i) {
        const std::string name = formatted("/robot/part%04d/state:o", i);
        server.registerName(name, {}, remote.getName());
        requests.push_back("NAME_SERVER query " + name);
    }
    std::ranges::shuffle(requests, std::mt19937());

    std::size_t next = 0;
    for ([[maybe_unused]] auto iteration : state) {
        benchmark::DoNotOptimize(server.apply(requests[next++ % requests.size()], remote));
    }
}

} // namespace

void define(Suite& suite) {
    suite.time("few", [](benchmark::State& state) { query(state, 10); });
    suite.time("many", [](benchmark::State& state) { query(state, 5000); });
    suite.compare("a query among 5,000 names, against 10", "many", "few", 1.5);
}

} // namespace vorn::bench
