#pragma once

#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/CancellationScope.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::os::impl {

class NameServer;
class OutputProtocol;

/// Puts requests to the name server, each on a connection of its own, or in local mode to a registry inside the
/// process. Failure shows as an empty reply or an invalid address. Any thread may call it.
class NameClient {
public:
    /// Looks for a name server on the network. Gives an invalid address when there is none.
    using Search = std::function<Address()>;

    explicit NameClient(Search search = {});
    virtual ~NameClient();

    /// The process's client. It is never destroyed, so ports may close while the process ends.
    static NameClient& getNameClient();

    // A name that holds a blank or a control character is refused.
    Address queryName(std::string_view name);
    /// An empty name, and whatever the suggestion leaves empty or 0, are chosen by the server.
    Address registerName(std::string_view name, const Address& suggestion = {});
    /// Gives what the name stands for afterwards, which is nothing.
    Address unregisterName(std::string_view name);

    /// Sends a request line. With `multi`, gives the lines of the reply up to and including its end line.
    std::string send(std::string_view text, bool multi = true);
    /// Sends a request line, and gives the address in the reply.
    Address probe(std::string_view text) { return extractAddress(send(text)); }
    /// The address in a line such as "registration name /a ip 10.0.0.2 port 10002 type tcp".
    static Address extractAddress(std::string_view text);

    /// The name server's address.
    Address getAddress();
    /// Reads the configuration file, unless that has been done or the client is in local mode.
    void setup();
    /// Reads the configuration file again. Gives false, and forgets the address, when it holds none.
    bool updateAddress();

    /// Gives the previous setting.
    bool setLocalMode(bool flag) { return localMode.exchange(flag); }
    bool isLocalMode() const { return localMode; }
    NameServer& getLocalServer();

    /// Allows a search when the server cannot be reached.
    void enableScan() { scanAllowed = true; }
    /// Has what a search finds written to the configuration file.
    void enableSave() { saveRequested = true; }
    bool wasScanned() const { return scanned; }
    bool wasSaved() const { return saved; }

private:
    Address ask(std::string_view command, std::string_view name);
    std::unique_ptr<OutputProtocol> connectAfterSearch(std::optional<CancellationScope>& deadline);
    void adopt(const Address& found);
    bool readAddress();

    const Search search;
    const std::string process;

    /// Guards the three members below. It is never held while the network is used.
    std::mutex mutex;
    Address address;
    bool setupDone = false;
    std::unique_ptr<NameServer> localServer;

    std::atomic<bool> localMode = false;
    std::atomic<bool> scanAllowed = false;
    std::atomic<bool> saveRequested = false;
    std::atomic<bool> scanned = false;
    std::atomic<bool> saved = false;
};

} // namespace vorn::os::impl
