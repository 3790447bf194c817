#pragma once

#include <vorn/os/Contact.h>

#include <string>
#include <utility>

namespace vorn::os::impl {

/// A port's place on the network: machine name, port number, carrier and registered port name. A plain value.
class Address {
public:
    Address() = default;
    Address(std::string name, int port, std::string carrier = "tcp", std::string regName = {})
        : name(std::move(name)), carrier(std::move(carrier)), regName(std::move(regName)), port(port) {}

    static Address fromContact(const Contact& contact);
    Contact toContact() const;

    // Each gives a changed copy.
    [[nodiscard]] Address addName(std::string newName) const { return {std::move(newName), port, carrier, regName}; }
    [[nodiscard]] Address addCarrier(std::string kind) const { return {name, port, std::move(kind), regName}; }
    [[nodiscard]] Address addRegName(std::string newName) const { return {name, port, carrier, std::move(newName)}; }
    [[nodiscard]] Address addSocket(std::string newCarrier, std::string newName, int newPort) const {
        return {std::move(newName), newPort, std::move(newCarrier), regName};
    }

    const std::string& getName() const { return name; }
    const std::string& getCarrierName() const { return carrier; }
    const std::string& getRegName() const { return regName; }
    int getPort() const { return port; }

    bool isValid() const { return port >= 0; }

    /// Such as "tcp://10.0.0.2:10002".
    std::string toString() const;
    /// How a log line names a peer: by the name it claims, if any, and by where it is, since a name can be anyone's.
    /// Such as "/camera at tcp://10.0.0.2:10002".
    std::string describe() const;

    bool operator==(const Address& other) const = default;

private:
    std::string name;
    std::string carrier;
    std::string regName;
    int port = -1;
};

} // namespace vorn::os::impl
