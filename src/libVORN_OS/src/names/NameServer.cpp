#include <vorn/os/impl/NameServer.h>

#include <vorn/os/Lock.h>
#include <vorn/os/Vocab.h>
#include <vorn/os/impl/ArgumentSplitter.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/Text.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vorn::os::impl {

namespace {

using NameProtocol::kAutomatic;

constexpr int kLastPort = 65535;
constexpr int kPortStep = 10;
/// Groups are 224.1.x.y, where x and y each run from 1 to this.
constexpr int kGroupSide = 255;
constexpr std::string_view kTemporaryPrefix = "/tmp/port/";
constexpr std::string_view kNetworkPrefix = "/net=";

std::string groupAddress(int number) { return concat("224.1.", number / kGroupSide + 1, '.', number % kGroupSide + 1); }

/// The reverse of `groupAddress`.
int groupNumber(std::string_view address) {
    const std::vector<std::string> parts = ArgumentSplitter::split(address, '.');
    return (NetType::toInt(parts[2]) - 1) * kGroupSide + NetType::toInt(parts[3]) - 1;
}

/// Where the port name starts in a query such as "/net=192.168/camera"; `npos` for a plain name.
std::size_t endOfNetwork(std::string_view name) {
    return name.starts_with(kNetworkPrefix) ? name.find('/', kNetworkPrefix.size()) : std::string_view::npos;
}

std::string hostOf(std::string_view remote) {
    if (remote != kAutomatic) {
        return std::string(remote);
    }
    Logger::get().error("remote machine name was not found!  can only guess it is local...");
    return "127.0.0.1";
}

} // namespace

NameServer::NameServer(int basePort)
    : basePort(std::max(basePort, 1)),
      groups(0, kGroupSide * kGroupSide - 1),
      temporaryNames(1, std::numeric_limits<int>::max()) {
    addCommands();
}

Address NameServer::registerName(const std::string& name, const Address& suggestion, std::string_view remote) {
    const Lock lock(mutex);
    return addRegistration(name, suggestion, remote).address;
}

Address NameServer::unregisterName(const std::string& name) {
    const Lock lock(mutex);
    removeRegistration(name);
    return lookUp(name);
}

Address NameServer::queryName(const std::string& name) const {
    const Lock lock(mutex);
    return lookUp(name);
}

NameServer::Registration NameServer::addRegistration(const std::string& name, const Address& suggestion,
                                                     std::string_view remote) {
    // The one would break the lines of every listing, and the other could never be looked up or removed.
    if (!NameProtocol::isOneWord(name) || endOfNetwork(name) != std::string_view::npos) {
        return {};
    }
    if (name != kAutomatic) {
        removeRegistration(name);
    }
    const std::string automatic(kAutomatic);
    std::optional<NameRecord> made =
        allocate(name, suggestion.isValid() ? suggestion : Address(automatic, 0, automatic), remote);
    if (!made) {
        Registration refused{{}, concat("No free address is left for ", name)};
        Logger::get().error(refused.refusal);
        return refused;
    }
    Address address = made->address;
    VORN_DEBUG(Logger::get(), "Registering ", address.toString(), " for ", address.getRegName());
    findHostRecord(address.getName()).inUse.insert(address.getPort());

    // Properties that were set ahead of the registration stay.
    NameRecord& record = names[address.getRegName()];
    made->properties = std::move(record.properties);
    record = std::move(*made);
    report("add", address.getRegName());
    return {address, {}};
}

void NameServer::removeRegistration(const std::string& name) {
    const Address found = lookUp(name);
    if (found.isValid()) {
        giveBack(*names.extract(found.getRegName()));
        report("del", found.getRegName());
    }
}

Address NameServer::lookUp(const std::string& name) const {
    const std::size_t cut = endOfNetwork(name);
    if (cut == std::string_view::npos) {
        return findNameRecord(name).address;
    }
    const std::string network = name.substr(kNetworkPrefix.size(), cut - kNetworkPrefix.size());
    const std::string portName = name.substr(cut);
    VORN_DEBUG(Logger::get(), "Special query form ", name, " (", network, '/', portName, ')');

    const NameRecord& record = findNameRecord(portName);
    const std::string matches = record.matchPropertyValues("ips", network);
    return matches.empty() ? record.address : record.address.addName(matches.substr(0, matches.find(' ')));
}

std::vector<Address> NameServer::listRegistrations() const {
    std::vector<Address> addresses;
    for (const NameTable::Entry& entry : names.getEntries()) {
        if (entry.record.address.isValid()) {
            addresses.push_back(entry.record.address);
        }
    }
    std::ranges::sort(addresses, {}, &Address::getRegName);
    return addresses;
}

void NameServer::report(std::string_view verb, const std::string& name) {
    Bottle event;
    event.addVocab(Vocab::encode(verb));
    event.addString(name);
    onEvent(event);
}

/// An unknown name has the empty record, so that asking about it costs no memory.
const NameRecord& NameServer::findNameRecord(const std::string& name) const {
    static const NameRecord none;
    const NameRecord* record = names.find(name);
    return record == nullptr ? none : *record;
}

NameServer::HostRecord& NameServer::findHostRecord(const std::string& host) {
    return hosts.try_emplace(host, HostRecord{{basePort, kLastPort, kPortStep}, {}}).first->second;
}

void NameServer::setProperty(const std::string& name, const std::string& key, Arguments values) {
    PropertyRecord& property = names[name].properties[key];
    property.clear();
    for (const std::string& value : values) {
        property.add(value);
    }
}

/// Fills in what is left open. What a failed attempt took is not marked as in use, so it comes round again.
std::optional<NameRecord> NameServer::allocate(const std::string& name, const Address& suggestion,
                                               std::string_view remote) {
    NameRecord record;
    const std::string carrier = suggestion.getCarrierName() == kAutomatic ? "tcp" : suggestion.getCarrierName();

    std::optional<std::string> host = suggestion.getName();
    if (host == kAutomatic) {
        record.reusableIp = carrier == "mcast";
        host = record.reusableIp ? takeGroup() : hostOf(remote);
    }
    if (!host) {
        return std::nullopt;
    }
    record.reusablePort = suggestion.getPort() == 0;
    const std::optional<int> port = record.reusablePort ? takePort(*host) : suggestion.getPort();
    if (!port) {
        return std::nullopt;
    }
    const std::optional<std::string> portName = name == kAutomatic ? takeTemporaryName() : name;
    if (!portName) {
        return std::nullopt;
    }
    record.address = Address(*host, *port, carrier, *portName);
    return record;
}

std::optional<std::string> NameServer::takeTemporaryName() {
    const std::optional<int> number = temporaryNames.take(
        [this](int candidate) { return !findNameRecord(concat(kTemporaryPrefix, candidate)).address.isValid(); });
    return number ? std::optional(concat(kTemporaryPrefix, *number)) : std::nullopt;
}

std::optional<std::string> NameServer::takeGroup() {
    const std::optional<int> number = groups.take([this](int candidate) {
        const auto host = hosts.find(groupAddress(candidate));
        return host == hosts.end() || host->second.inUse.empty();
    });
    return number ? std::optional(groupAddress(*number)) : std::nullopt;
}

std::optional<int> NameServer::takePort(const std::string& host) {
    HostRecord& record = findHostRecord(host);
    return record.numbers.take([&record](int candidate) { return !record.inUse.contains(candidate); });
}

void NameServer::giveBack(const NameRecord& record) {
    const Address& address = record.address;
    HostRecord& host = findHostRecord(address.getName());
    host.inUse.erase(host.inUse.find(address.getPort()));
    if (record.reusablePort) {
        host.numbers.giveBack(address.getPort());
    }
    if (record.reusableIp) {
        const int number = groupNumber(address.getName());
        std::printf("Releasing %s %d  %d:%d\n", address.getName().c_str(), number, number / kGroupSide,
                    number % kGroupSide);
        groups.giveBack(number);
    }
    if (address.getRegName().starts_with(kTemporaryPrefix)) {
        temporaryNames.giveBack(NetType::toInt(address.getRegName().substr(kTemporaryPrefix.size())));
    }
}

} // namespace vorn::os::impl
