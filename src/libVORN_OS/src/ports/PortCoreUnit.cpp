/*
 * Takes a connection from its opening to its removal, for inputs and outputs alike. The caller
 * that gets true from `doom` runs `takeDown`, which gives a message time to end, disconnects and
 * settles. The opening settles too, through `announce` or `abandonOpening`, and whichever comes
 * second reports the removal and sets `removed`. `awaitFinish` relies on that before it joins the
 * thread.
 */
#include "PortCoreUnit.h"

#include <vorn/os/impl/PortCore.h>
#include <vorn/os/impl/PortName.h>

#include <utility>

namespace vorn::os::impl {

Route PortCoreUnit::getRoute() const {
    const Lock lock(mutex);
    return route;
}

void PortCoreUnit::setRoute(const Route& newRoute) {
    const Lock lock(mutex);
    route = newRoute;
}

PortInfo PortCoreUnit::describe(std::string message) const {
    const Route names = getRoute();
    return {.tag = PortInfo::PORTINFO_CONNECTION,
            .incoming = isInput(),
            .portName = isInput() ? names.getToName() : names.getFromName(),
            .sourceName = names.getFromName(),
            .targetName = names.getToName(),
            .carrierName = names.getCarrierName(),
            .message = std::move(message)};
}

void PortCoreUnit::announce() {
    // This is set before `settle`, so that the thread that settles last sees it and reports the
    // removal after the creation.
    announced = true;
    tell(true);
    settle();
}

void PortCoreUnit::endMessage() {
    const Lock lock(mutex);
    busy = false;
    changed.notify_all();
}

void PortCoreUnit::close() {
    if (doom()) {
        takeDown(Patience::forMessages(), Patience::forAnswers());
    }
}

void PortCoreUnit::takeDown(const Patience& forMessage, const Patience& forPeer) {
    WaitLock lock(mutex);
    // `doom` notifies nobody, so threads waiting for a free connection or a packet learn of it
    // here.
    changed.notify_all();
    // The serving thread cannot wait for its own message to end, so it only settles.
    if (!isOwnThread()) {
        const bool idle = changed.wait_until(lock, forMessage.next(), [this] { return !busy; });
        lock.unlock();
        disconnect(idle, forPeer);
    } else {
        lock.unlock();
    }
    settle();
}

void PortCoreUnit::awaitRemoval(Clock::TimePoint deadline) {
    WaitLock lock(mutex);
    changed.wait_until(lock, deadline, [this] { return removed; });
}

bool PortCoreUnit::isFinished() const {
    const Lock lock(mutex);
    return removed && !busy && !isRunning();
}

void PortCoreUnit::awaitFinish(Clock::TimePoint deadline) {
    const auto quiet = [this] { return removed && !busy; };
    WaitLock lock(mutex);
    changed.wait_until(lock, deadline, quiet);
    // The wait so far had a limit. Cutting the connection off frees a thread blocked on it, so the
    // next wait has none.
    interruptProtocol();
    changed.wait(lock, quiet);
    // The thread may need `mutex` to end, so it is released before the join.
    lock.unlock();
    join();
}

void PortCoreUnit::settle() {
    // The count starts at 2: the first call leaves 1 and returns, the second reaches 0 and goes
    // on.
    if (--unsettled > 0) {
        return;
    }
    if (announced) {
        tell(false);
    }
    const Lock lock(mutex);
    // This follows the report, so `awaitRemoval` does not return early because of it.
    removed = true;
    changed.notify_all();
}

/// Logs and reports that the connection was made or dropped.
void PortCoreUnit::tell(bool created) {
    const Route names = getRoute();
    const char* const made = isInput() ? "Receiving input" : "Sending output";
    const char* const dropped = isInput() ? "Removing input" : "Removing output";
    PortInfo info = describe(concat(created ? made : dropped, " from ", names.getFromName(), " to ", names.getToName(),
                                    created ? " using " + names.getCarrierName() : ""));
    info.created = created;

    // The name tested is the peer's: the source of an input, the target of an output.
    if (PortName(isInput() ? info.sourceName : info.targetName).isRooted()) {
        Logger::get().info(info.message);
    } else if (isInput()) {
        VORN_DEBUG(Logger::get(), created ? info.message : "PortCoreInputUnit (unrooted) shutting down");
    }
    if (!isAdministrative()) {
        core.report(info);
    }
}

bool PortCoreUnit::isAdministrative() const {
    const Lock lock(mutex);
    // `route` is read directly, because `getRoute` would lock `mutex` a second time.
    return isInput() && route.getFromName() == "admin";
}

} // namespace vorn::os::impl
