// What a query costs the name server as its registry grows, how many requests its program serves, and how it copes
// with a robot's ports opening all at once.

#include "support/Suite.h"

#include <vorn/os/Network.h>
#include <vorn/os/Port.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/NameServer.h>
#include <vorn/os/impl/Text.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace vorn::bench {

namespace {

using namespace os::impl;
using Seconds = std::chrono::duration<double>;

constexpr int kClients = 8;
constexpr int kRequestsEach = 500;
constexpr int kPortsAtOnce = 1000;
constexpr int kPortsOneByOne = 50;
constexpr std::string_view kProperties[] = {"offers", "accepts", "ips", "process"};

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

/// The name-server program, in a process of its own, for as long as this lives.
class ServerProgram {
public:
    ServerProgram() {
        Logger::get().setVerbosity(-1);
        const char* const arguments[] = {VORN_PROGRAM, "server", nullptr};
        posix_spawn_file_actions_t quiet{};
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn(&process, VORN_PROGRAM, &quiet, nullptr, const_cast<char* const*>(arguments), environ);
        posix_spawn_file_actions_destroy(&quiet);
        NameClient& names = NameClient::getNameClient();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(names.updateAddress() && os::Network::checkNetwork()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ServerProgram() {
        kill(process, SIGTERM);
        waitpid(process, nullptr, 0);
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

private:
    pid_t process = 0;
};

/// Runs `work(index)` on `count` threads that start together, and gives the wall time.
template <typename Work>
double together(int count, Work work) {
    std::atomic<bool> go = false;
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        threads.emplace_back([&go, &work, index] {
            go.wait(false);
            work(index);
        });
    }
    const auto start = std::chrono::steady_clock::now();
    go = true;
    go.notify_all();
    threads.clear();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

/// Microseconds a request, from one client and from several at once.
Figure requestCost() {
    const ServerProgram server;
    const auto ask = [](int /*client*/) {
        for (int request = 0; request < kRequestsEach; ++request) {
            NameClient::getNameClient().send("NAME_SERVER query /nobody", true);
        }
    };
    const double alone = together(1, ask) / kRequestsEach;
    const double atOnce = together(kClients, ask) / (kClients * kRequestsEach);
    return {atOnce * 1e6, alone * 1e6, "us"};
}

/// How the opening of many ports at once compares with opening them one after another, and how many of those opened at
/// once are missing from the registry or lack a property.
struct Opening {
    double atOnce = 0;
    double oneByOne = 0;
    int missing = 0;
};

int missingFrom(const std::string& name) {
    NameClient& names = NameClient::getNameClient();
    int missing = names.queryName(name).isValid() ? 0 : 1;
    for (const std::string_view key : kProperties) {
        const std::string reply = names.send(concat("NAME_SERVER get ", name, ' ', key), true);
        missing += reply.find(" = \n") != std::string::npos || reply.find(" = ") == std::string::npos ? 1 : 0;
    }
    return std::min(missing, 1);
}

Opening openPorts() {
    // Each port listens, and many connect at once.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    const ServerProgram server;
    Opening result;
    std::vector<std::unique_ptr<os::Port>> ports(kPortsAtOnce);
    for (auto& port : ports) {
        port = std::make_unique<os::Port>();
    }
    result.oneByOne = together(1, [&](int /*thread*/) {
        for (int index = 0; index < kPortsOneByOne; ++index) {
            ports[index]->open(formatted("/bench/alone/%d", index));
        }
    });
    result.oneByOne *= static_cast<double>(kPortsAtOnce) / kPortsOneByOne;
    for (int index = 0; index < kPortsOneByOne; ++index) {
        ports[index]->close();
    }
    std::vector<char> opened(kPortsAtOnce);
    result.atOnce = together(kPortsAtOnce, [&](int index) {
        opened[index] = ports[index]->open(formatted("/bench/together/%d", index)) ? 1 : 0;
    });
    for (int index = 0; index < kPortsAtOnce; ++index) {
        result.missing += opened[index] != 0 ? missingFrom(formatted("/bench/together/%d", index)) : 1;
    }
    together(kPortsAtOnce, [&](int index) { ports[index]->close(); });
    return result;
}

} // namespace

void define(Suite& suite) {
    suite.time("few", [](benchmark::State& state) { query(state, 10); });
    suite.time("many", [](benchmark::State& state) { query(state, 5000); });
    suite.compare("a query among 5,000 names, against 10", "many", "few", 1.5);

    suite.measure(concat("program: us a request (1e6 / requests a second), ", kClients, " clients at once vs one"), 1.0,
                  requestCost);
    static Opening opening;
    suite.measure(concat(kPortsAtOnce, " ports opening at once, against one after another"), 1.0, [] {
        opening = openPorts();
        return Figure{opening.atOnce, opening.oneByOne, "s"};
    });
    suite.measure(concat(kPortsAtOnce, " ports opening at once: missing or without a property"), 0.0, [] {
        return Figure{static_cast<double>(opening.missing), kPortsAtOnce, "ports"};
    });
}

} // namespace vorn::bench
