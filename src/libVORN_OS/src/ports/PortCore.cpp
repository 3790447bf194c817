#include <vorn/os/impl/PortCore.h>

#include "OldestBeyond.h"
#include "PortCoreInputUnit.h"
#include "PortCoreOutputUnit.h"
#include "PortVisit.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/Network.h>
#include <vorn/os/impl/CancellationScope.h>
#include <vorn/os/impl/Carriers.h>
#include <vorn/os/impl/Face.h>
#include <vorn/os/impl/NameClient.h>
#include <vorn/os/impl/PeerLimits.h>
#include <vorn/os/impl/PortAdmin.h>
#include <vorn/os/impl/PortName.h>
#include <vorn/os/impl/SlowHandshakes.h>

#include <algorithm>
#include <set>
#include <utility>

// The life of a core and of its connections. Commands are in PortCoreCommands.cpp, messages in PortCoreMessages.cpp.

namespace vorn::os::impl {
namespace {

/// An accept that fails, say for want of descriptors, would fail again at once.
constexpr std::chrono::milliseconds kAcceptRetryDelay{10};
constexpr std::chrono::seconds kUnregisterLimit{5};

bool matches(const Route& pattern, const Route& route) {
    const auto fits = [](const std::string& wanted, const std::string& name) {
        return wanted == "*" || wanted == name;
    };
    return fits(pattern.getFromName(), route.getFromName()) && fits(pattern.getToName(), route.getToName()) &&
           fits(pattern.getCarrierName(), route.getCarrierName());
}

void announce(const std::string& name) {
    if (NameClient::getNameClient().isLocalMode() || name == Network::getNameServerName()) {
        return;
    }
    Bottle command;
    command.addString("announce");
    command.addString(name);
    Bottle reply;
    // The name server's port may take the message and never answer it; the port opens all the same.
    const CancellationScope scope(Clock::system().now() + peer::kNameRequest);
    if (!Network::write(Network::getNameServerContact(), command, reply, false, true)) {
        Logger::get().info("The name server did not answer the announcement of ", name,
                           "; the port is open all the same");
    }
}

} // namespace

PortCore::PortCore() : log("port", &Logger::get()) {}

PortCore::~PortCore() { PortCore::close(); }

void PortCore::setReadHandler(PortReader& newReader) { reader = &newReader; }

void PortCore::setReadCreator(PortReaderCreator& creator) { readableCreator = &creator; }

void PortCore::setReportCallback(PortReport* reporter) {
    if (reporter != nullptr) {
        eventReporter = reporter;
    }
}

void PortCore::report(const PortInfo& info) {
    if (PortReport* const reporter = eventReporter) {
        reporter->report(info);
    }
}

Address PortCore::getAddress() const {
    const Lock lock(stateMutex);
    return address;
}

std::string PortCore::getName() const {
    const Lock lock(stateMutex);
    return address.isValid() ? address.getRegName() : "null";
}

bool PortCore::listen(const Address& newAddress) {
    if (!newAddress.isValid()) {
        log.error("Port does not have a valid address");
        return false;
    }
    {
        const Lock lock(stateMutex);
        if (state != State::idle) {
            return false;
        }
        address = newAddress;
        face = Carriers::listen(address);
        if (!face) {
            return false;
        }
        state = State::listening;
    }
    log.setPrefix(newAddress.getRegName());
    announce(newAddress.getRegName());
    return true;
}

bool PortCore::start() {
    const Lock lock(stateMutex);
    if (state != State::listening) {
        return false;
    }
    accepting = true;
    if (!ThreadImpl::start()) {
        return false;
    }
    state = State::running;
    return true;
}

void PortCore::run() {
    while (accepting) {
        const std::optional<Clock::TimePoint> nextLook = boundSlowHandshakes();
        if (!nextLook || face->awaitConnection(
                             std::max(std::chrono::ceil<std::chrono::milliseconds>(*nextLook - Clock::system().now()),
                                      std::chrono::milliseconds(1)))) {
            acceptOne();
        }
        cleanUnits();
    }
}

void PortCore::acceptOne() {
    if (std::unique_ptr<InputProtocol> protocol = face->read()) {
        VORN_DEBUG(log, "PortCore received something");
        addInput(std::move(protocol));
        VORN_DEBUG(log, "PortCore spun off a connection");
    } else if (accepting) {
        Clock::system().sleepFor(kAcceptRetryDelay);
    }
}

/// Closes the connections beyond the cap on slow handshakes, and tells when to look again. Each connection that has not
/// said who it is costs a thread, which a flood of them would exhaust.
std::optional<Clock::TimePoint> PortCore::boundSlowHandshakes() {
    Units waiting;
    std::vector<PendingHandshake> pending;
    // Each handshake is read once, into a snapshot: the units' own threads go on with them meanwhile.
    for (const auto& unit : getConnections(Direction::input)) {
        if (std::optional<PendingHandshake> handshake = unit->getHandshake()) {
            waiting.push_back(unit);
            pending.push_back(*handshake);
        }
    }
    const Clock::TimePoint now = Clock::system().now();
    const std::vector<std::size_t> chosen = slowHandshakesToClose(pending, now);
    Units victims;
    for (const std::size_t index : chosen) {
        victims.push_back(waiting[index]);
    }
    reapUnits(victims, [&](std::size_t victim) {
        const std::size_t index = chosen[victim];
        log.info("Closing the connection from ", waiting[index]->getRemoteAddress().toString(), " after ",
                 formatted("%.1f", std::chrono::duration<double>(now - pending[index].begun).count()),
                 " s in its handshake: more than ", peer::kMostSlowHandshakes,
                 " connections have not finished theirs within ", peer::kSlowHandshake.count(), " s");
    });
    return nextSlowHandshake(pending, now);
}

void PortCore::addInput(std::unique_ptr<InputProtocol> protocol) {
    PortReaderCreator* const creator = readableCreator;
    std::unique_ptr<PortReader> ownReader(creator != nullptr ? creator->create() : nullptr);
    const auto unit = std::make_shared<PortCoreInputUnit>(*this, std::move(protocol), std::move(ownReader));
    {
        const Lock lock(stateMutex);
        units.push_back(unit);
    }
    unit->start();
}

bool PortCore::addOutput(std::unique_ptr<OutputProtocol> protocol) {
    const PortVisit visit(*this);
    const auto unit = std::make_shared<PortCoreOutputUnit>(*this, std::move(protocol));
    {
        const Lock lock(stateMutex);
        if (state != State::running) {
            return false;
        }
        units.push_back(unit);
        logNeeded = logNeeded || unit->isLog();
    }
    unit->announce();
    return true;
}

PortCore::Units PortCore::getUnits() const {
    const Lock lock(stateMutex);
    return units;
}

PortCore::Units PortCore::getConnections(Direction direction) const {
    Units found;
    const Lock lock(stateMutex);
    std::ranges::copy_if(units, std::back_inserter(found), [direction](const auto& unit) {
        return unit->isInput() == (direction == Direction::input) && !unit->isDoomed();
    });
    return found;
}

int PortCore::getInputCount() {
    cleanUnits();
    return static_cast<int>(std::ranges::count_if(getConnections(Direction::input),
                                                  [](const auto& unit) { return !unit->isAdministrative(); }));
}

int PortCore::getOutputCount() {
    cleanUnits();
    return static_cast<int>(getConnections(Direction::output).size());
}

void PortCore::boundConnectionlessInputs(const PortCoreUnit* arriving) {
    // Their own threads raise the hearings meanwhile, so each is read once, and the choice is made from what was read.
    // A choice that another thread's has overtaken is made again, so that no input is dropped twice and none too few.
    for (bool overtaken = true; overtaken;) {
        Units inputs;
        std::vector<std::pair<bool, std::uint64_t>> heard;
        for (auto& unit : getConnections(Direction::input)) {
            if (unit->isConnectionless()) {
                // The one arriving has had no chance to deliver: senders that delivered and then left without a word
                // would otherwise shut every new one out for good.
                heard.emplace_back(unit->hasDelivered() || unit.get() == arriving, unit->getLastHeard());
                inputs.push_back(std::move(unit));
            }
        }
        Units silent;
        for (const std::size_t index : oldestBeyond(heard, peer::kMostConnectionlessInputs)) {
            silent.push_back(inputs[index]);
        }
        std::size_t dropped = 0;
        reapUnits(silent, [&](std::size_t victim) {
            ++dropped;
            // Its sender never learns of this, so it is said here.
            const PortCoreUnit& unit = *silent[victim];
            log.info("Dropping input from ",
                     unit.getRemoteAddress().addRegName(unit.getRoute().getFromName()).describe(),
                     ", the one silent longest of the connectionless inputs",
                     unit.hasDelivered() ? "" : " that never sent a message", ": a port keeps at most ",
                     peer::kMostConnectionlessInputs);
        });
        overtaken = dropped < silent.size();
    }
}

bool PortCore::removeUnit(Direction direction, const Route& route, const PortCoreUnit* olderThan) {
    VORN_DEBUG(log, "asked to remove connection ", route.toString());
    Units victims;
    for (const auto& unit : getUnits()) {
        if (unit.get() == olderThan) {
            break;
        }
        if (unit->isInput() == (direction == Direction::input) && matches(route, unit->getRoute())) {
            victims.push_back(unit);
        }
    }
    // A sender over a connectionless carrier asks for its input to be dropped once it has written, so what it wrote
    // has come by then, and is taken in first.
    const Patience forArrivals = Patience::forMessages();
    Units takingIn = victims;
    std::erase_if(takingIn, [](const auto& unit) { return !unit->takeInArrivals(); });
    for (const auto& unit : takingIn) {
        unit->awaitRemoval(forArrivals.next());
    }
    const bool found = reapUnits(victims) || !takingIn.empty();

    // Some may be on their way out by themselves. What comes next should be reported after them.
    const Patience patience = Patience::forAnswers();
    for (const auto& unit : victims) {
        unit->awaitRemoval(patience.next());
    }
    return found;
}

bool PortCore::reapUnits(const Units& victims, const std::function<void(std::size_t victim)>& removing) {
    const PortVisit visit(*this);
    // All are doomed first, since the message of one may be waiting behind that of another.
    Units doomed;
    for (std::size_t victim = 0; victim < victims.size(); ++victim) {
        if (victims[victim]->doom()) {
            doomed.push_back(victims[victim]);
            if (removing) {
                removing(victim);
            }
        }
    }

    const Patience forMessages = Patience::forMessages();
    const Patience forAnswers = Patience::forAnswers();
    for (const auto& unit : doomed) {
        VORN_DEBUG(log, "Informing connection ", unit->getRoute().toString(), " that it is doomed");
        unit->takeDown(forMessages, forAnswers);
        VORN_DEBUG(log, "Closed connection ", unit->getRoute().toString());
    }
    return !doomed.empty();
}

void PortCore::cleanUnits() {
    VORN_DEBUG(log, "/ routine check of connections to this port begins");
    Units finished = getUnits();
    std::erase_if(finished, [](const auto& unit) { return !unit->isFinished(); });
    for (const auto& unit : finished) {
        VORN_DEBUG(log, "|   removing connection ", unit->getRoute().toString());
        unit->join();
    }
    {
        const Lock lock(stateMutex);
        std::erase_if(units, [&finished](const auto& unit) { return std::ranges::count(finished, unit) > 0; });
        logNeeded = std::ranges::any_of(units, [](const auto& unit) { return unit->isLog() && !unit->isDoomed(); });
    }
    VORN_DEBUG(log, "\\ routine check of connections to this port ends");
}

void PortCore::close() {
    const bool mayWait = !PortVisit::isInside(*this);
    const PortVisit visit(*this);

    WaitLock lock(stateMutex);
    if (state == State::closing && !mayWait) {
        return;
    }
    closed.wait(lock, [this] { return state != State::closing; });
    const State before = std::exchange(state, State::closing);
    lock.unlock();

    if (before == State::idle) {
        closeUnits(mayWait);
    } else {
        shutDown(before == State::running, mayWait);
    }

    lock.lock();
    state = State::idle;
    closed.notify_all();
}

void PortCore::shutDown(bool wasRunning, bool mayWait) {
    VORN_DEBUG(log, "now preparing to shut down port");
    dismissSenders();
    reapUnits(getConnections(Direction::output));

    accepting = false;
    face->close();
    join();
    face.reset();
    closeUnits(mayWait);

    const std::string name = getName();
    if (controlRegistration && !name.empty()) {
        const CancellationScope scope(Clock::system().now() + kUnregisterLimit);
        NameClient::getNameClient().unregisterName(name);
    }
    if (wasRunning) {
        VORN_DEBUG(log, "sending end-of-port message to listener");
        wakeReader();
        reader = nullptr;
        eventReporter = nullptr;
    }
}

/// Asks the ports that send to this one to stop. Over some carriers they would never notice that it has gone.
void PortCore::dismissSenders() {
    const std::string name = getName();
    const Patience patience = Patience::forAnswers();
    std::set<std::string> asked{name};
    for (const auto& unit : getConnections(Direction::input)) {
        const std::string sender = unit->getRoute().getFromName();
        if (!unit->isDoomed() && PortName(sender).isRooted() && asked.insert(sender).second) {
            VORN_DEBUG(log, "requesting removal of connection from ", sender);
            const CancellationScope scope(patience.next());
            PortAdmin::disconnect(sender, name, true);
        }
    }
}

void PortCore::closeUnits(bool mayWait) {
    const Units remaining = getUnits();
    reapUnits(remaining);
    if (mayWait) {
        const Patience patience = Patience::forMessages();
        for (const auto& unit : remaining) {
            VORN_DEBUG(log, "joining a unit");
            unit->awaitFinish(patience.next());
        }
    }
    cleanUnits();
}

} // namespace vorn::os::impl
