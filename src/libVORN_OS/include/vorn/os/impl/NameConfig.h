#pragma once

#include <vorn/os/impl/Address.h>

#include <string>
#include <string_view>
#include <utility>

namespace vorn::os::impl {

/// Where the name service is configured on this machine: the file with the server's address, the file with the
/// namespace, and the machine's own addresses. A plain value; each user makes its own.
class NameConfig {
public:
    static constexpr std::string_view kDefaultNamespace = "/root";
    static constexpr std::string_view kNamespaceFile = "vorn_namespace.conf";

    /// The path of a file in the configuration folder; without a stem, of the namespace's configuration file.
    /// Ends the process when none of VORN_CONF, HOMEPATH and HOME is set.
    std::string getConfigFileName(std::string_view stem = {});
    /// The name under which the name server registers itself. It is read once, unless `refresh` is set.
    std::string getNamespace(bool refresh = false);

    /// Takes the address from the first two words: host and port.
    bool fromText(std::string_view text);
    /// A missing or empty file gives false and leaves the address alone.
    bool fromFile();
    /// Writes the address or, with `clean`, an empty file.
    bool toFile(bool clean = false);

    Address getAddress() const { return address; }
    void setAddress(Address newAddress) { address = std::move(newAddress); }

    /// The lines of a file, each with a line feed; empty when it cannot be read.
    static std::string readConfig(const std::string& fileName);
    /// Replaces a file, and makes the folders that lead to it.
    static bool writeConfig(const std::string& fileName, std::string_view text);
    /// Makes the folders of a path, all but its last `fileLevels` names.
    static bool ensureDirectories(std::string_view path, int fileLevels);

    /// The machine's first IPv4 address other than 127.0.0.1, or else that one.
    static std::string getHostName();
    /// The machine's IPv4 addresses, separated by blanks.
    static std::string getInterfaceAddresses();
    static bool isLocalName(std::string_view name);

private:
    Address address;
    std::string cachedNamespace;
};

} // namespace vorn::os::impl
