#pragma once

#include <vorn/os/Bottle.h>
#include <vorn/os/impl/Dispatcher.h>
#include <vorn/os/impl/NameProtocol.h>
#include <vorn/os/impl/NameRecord.h>
#include <vorn/os/impl/NameServerStub.h>
#include <vorn/os/impl/NameTable.h>
#include <vorn/os/impl/ReusableRecord.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorn::os::impl {

/// The registry of port names and its command language. It keeps each name's address and properties, and chooses what
/// a registration leaves open. Any thread may call it; calls are carried out one at a time.
class NameServer : public NameServerStub {
public:
    static constexpr int kDefaultBasePort = 10002;

    /// On each host the automatic port numbers start at `basePort`.
    explicit NameServer(int basePort = kDefaultBasePort);

    std::string apply(std::string_view text, const Address& remote) override;

    /// Takes the name over, if need be. "..." as name, host or carrier, and port 0, are chosen here; the host is then
    /// `remote` or a multicast group. Gives an invalid address when nothing is left to choose from.
    Address registerName(const std::string& name, const Address& suggestion = {},
                         std::string_view remote = NameProtocol::kAutomatic);
    /// Gives what the name stands for afterwards, which is nothing.
    Address unregisterName(const std::string& name);
    /// The form "/net=192.168/camera" asks for /camera at its first address that begins with 192.168.
    Address queryName(const std::string& name) const;

    /// The text, and the end line after it.
    static std::string terminate(std::string_view text);
    /// Usage texts and the replies of "bot" have no end line, which a text client would wait for. This adds one to a
    /// reply that lacks it: whoever serves `apply` on a connection passes each reply through here.
    static std::string ensureTerminated(std::string_view reply);

protected:
    /// Tells of `[add] name` and `[del] name`. The registry is locked meanwhile, so this must not call it.
    virtual void onEvent(Bottle& /*event*/) {}

private:
    /// The port numbers of one host or multicast group.
    struct HostRecord {
        ReusableRecord<int> numbers;
        /// One entry for each registration; clients may choose the same number twice.
        std::unordered_multiset<int> inUse;
    };

    struct Request {
        std::string_view remoteHost;
        Arguments arguments;
    };

    /// What a registration gave: an address, or why there is none. A name that is refused as it stands gets no
    /// reason, since a reply that repeated it could be broken into lines by it.
    struct Registration {
        Address address;
        std::string refusal;
    };

    void addCommands();

    // Everything below expects the mutex to be held.
    Registration addRegistration(const std::string& name, const Address& suggestion, std::string_view remote);
    void removeRegistration(const std::string& name);
    Address lookUp(const std::string& name) const;
    std::vector<Address> listRegistrations() const;
    void report(std::string_view verb, const std::string& name);

    const NameRecord& findNameRecord(const std::string& name) const;
    HostRecord& findHostRecord(const std::string& host);
    void setProperty(const std::string& name, const std::string& key, Arguments values);

    std::optional<NameRecord> allocate(const std::string& name, const Address& suggestion, std::string_view remote);
    std::optional<std::string> takeTemporaryName();
    std::optional<std::string> takeGroup();
    std::optional<int> takePort(const std::string& host);
    void giveBack(const NameRecord& record);

    std::string cmdRegister(const Request& request);
    std::string cmdUnregister(const Request& request);
    std::string cmdQuery(const Request& request);
    std::string cmdHelp(const Request& request);
    std::string cmdSet(const Request& request);
    std::string cmdGet(const Request& request);
    std::string cmdCheck(const Request& request);
    std::string cmdMatch(const Request& request);
    std::string cmdList(const Request& request);
    std::string cmdRoute(const Request& request);
    std::string cmdGarbageCollect(const Request& request);
    std::string cmdBot(const Request& request);
    std::string cmdAnnounce(const Request& request);

    Bottle botList(Arguments arguments);
    Bottle botQuery(Arguments arguments);
    Bottle botVersion(Arguments arguments);
    Bottle botSet(Arguments arguments);
    Bottle botGet(Arguments arguments);

    const int basePort;
    Dispatcher<NameServer, std::string, const Request&> textCommands;
    Dispatcher<NameServer, Bottle> bottleCommands;

    mutable std::mutex mutex;
    NameTable names;
    std::unordered_map<std::string, HostRecord> hosts;
    ReusableRecord<int> groups;
    ReusableRecord<int> temporaryNames;
};

} // namespace vorn::os::impl
