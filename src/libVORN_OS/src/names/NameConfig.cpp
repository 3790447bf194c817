#include <vorn/os/impl/NameConfig.h>

#include <vorn/os/Bottle.h>
#include <vorn/os/Environment.h>
#include <vorn/os/impl/ArgumentSplitter.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/Text.h>

#include <ace/INET_Addr.h>
#include <ace/Sock_Connect.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

namespace vorn::os::impl {

namespace {

constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::size_t kMaxLineLength = 25599;

/// Follows the address in the file, for its human readers only.
constexpr std::string_view kTemplate =
    "// start network description, don't forget to separate \"Node=\" and names with space\n"
    "[NETWORK_DESCRIPTION]\n"
    "[END]\n";

/// With its closing separator.
std::string configurationFolder() {
    if (const std::string folder = getEnvironmentVariable("VORN_CONF"); !folder.empty()) {
        return folder + '/';
    }
    if (const std::string home = getEnvironmentVariable("HOMEPATH"); !home.empty()) {
        return concat(getEnvironmentVariable("HOMEDRIVE"), home, R"(\vorn\conf\)");
    }
    if (const std::string home = getEnvironmentVariable("HOME"); !home.empty()) {
        return home + "/.vorn/conf/";
    }
    Logger::get().error("Cannot read configuration - please set VORN_CONF or HOME or HOMEPATH");
    Logger::exit(1);
}

std::string fileNameOf(std::string space) {
    if (space == NameConfig::kDefaultNamespace) {
        return "vorn.conf";
    }
    std::ranges::replace(space, '/', '_');
    return space + ".conf";
}

/// In the system's order. IPv6 addresses are left out, because ports listen on IPv4 only.
std::vector<std::string> interfaceAddresses() {
    std::size_t count = 0;
    ACE_INET_Addr* list = nullptr;
    const int result = ACE::get_ip_interfaces(count, list);
    const std::unique_ptr<ACE_INET_Addr[]> owner(list);
    if (result < 0) {
        return {};
    }
    std::vector<std::string> addresses;
    for (const ACE_INET_Addr& address : std::span(list, count)) {
        std::array<char, INET_ADDRSTRLEN> text{};
        if (address.get_type() == AF_INET && address.get_host_addr(text.data(), text.size()) != nullptr) {
            addresses.emplace_back(text.data());
        }
    }
    return addresses;
}

/// A path written with backslashes only goes up from folder to folder, each of which must be found or made, until one
/// is found; a name that holds no backslash is not a folder, so that a path none of whose folders exists fails.
bool ensureBackslashedDirectories(std::string_view path, int fileLevels) {
    const std::size_t end = path.rfind('\\');
    if (end == std::string_view::npos) {
        return false;
    }
    const std::string parent(path.substr(0, end));
    std::error_code error;
    if (!std::filesystem::exists(parent, error) && !ensureBackslashedDirectories(parent, fileLevels - 1)) {
        return false;
    }
    if (fileLevels <= 0) {
        std::filesystem::create_directory(std::string(path), error);
    }
    return !error;
}

} // namespace

std::string NameConfig::getConfigFileName(std::string_view stem) {
    const std::string fileName = stem.empty() ? fileNameOf(getNamespace()) : std::string(stem);
    std::string path = configurationFolder() + fileName;
    VORN_DEBUG(Logger::get(), "Configuration file: ", path);
    return path;
}

std::string NameConfig::getNamespace(bool refresh) {
    if (cachedNamespace.empty() || refresh) {
        cachedNamespace = Bottle(readConfig(getConfigFileName(kNamespaceFile))).get(0).asString();
        if (cachedNamespace.empty()) {
            cachedNamespace = kDefaultNamespace;
        }
    }
    return cachedNamespace;
}

bool NameConfig::fromText(std::string_view text) {
    const std::vector<std::string> words = ArgumentSplitter::split(text);
    const bool complete = words.size() >= 2;
    address = complete ? Address(words[0], NetType::toInt(words[1])) : Address();
    return complete;
}

bool NameConfig::fromFile() {
    const std::string text = readConfig(getConfigFileName());
    return !text.empty() && fromText(text);
}

bool NameConfig::toFile(bool clean) {
    const std::string text = clean ? "" : concat(address.getName(), ' ', address.getPort(), "\n\n", kTemplate);
    return writeConfig(getConfigFileName(), text);
}

std::string NameConfig::readConfig(const std::string& fileName) {
    std::ifstream file(fileName);
    std::vector<char> line(kMaxLineLength + 1);
    std::string text;
    while (file.getline(line.data(), static_cast<std::streamsize>(line.size()))) {
        text += line.data();
        text += '\n';
    }
    return text;
}

bool NameConfig::writeConfig(const std::string& fileName, std::string_view text) {
    if (!ensureDirectories(fileName, 1)) {
        return false;
    }
    std::ofstream file(fileName);
    file << text;
    file.close();
    return !file.fail();
}

bool NameConfig::ensureDirectories(std::string_view path, int fileLevels) {
    if (path.find('/') == std::string_view::npos) {
        return ensureBackslashedDirectories(path, fileLevels);
    }
    for (int level = 0; level < fileLevels; ++level) {
        path = directoryOf(path);
    }
    std::error_code error;
    if (!path.empty()) {
        std::filesystem::create_directories(path, error);
    }
    return !error;
}

std::string NameConfig::getHostName() {
    std::string host(kLoopback);
    for (const std::string& candidate : interfaceAddresses()) {
        VORN_DEBUG(Logger::get(), "scanning network interface ", candidate);
        if (host == kLoopback) {
            host = candidate;
        }
    }
    return host;
}

std::string NameConfig::getInterfaceAddresses() {
    std::string text;
    for (const std::string& candidate : interfaceAddresses()) {
        text += concat(text.empty() ? "" : " ", candidate);
    }
    return text;
}

bool NameConfig::isLocalName(std::string_view name) {
    if (name == "localhost" || name == kLoopback) {
        return true;
    }
    const std::vector<std::string> addresses = interfaceAddresses();
    return std::ranges::find(addresses, name) != addresses.end();
}

} // namespace vorn::os::impl
