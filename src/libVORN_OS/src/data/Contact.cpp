#include <vorn/os/Contact.h>

#include <vorn/os/Value.h>
#include <vorn/os/impl/Text.h>

#include <utility>

namespace vorn::os {

Contact Contact::byName(ConstString name) {
    Contact contact;
    contact.name = std::move(name);
    return contact;
}

Contact Contact::byConfig(const Searchable& config) {
    Contact contact;
    contact.port = config.check("port_number", Value(-1)).asInt();
    contact.host = config.check("ip", Value("")).asString();
    contact.name = config.check("name", Value("")).asString();
    contact.carrier = config.check("carrier", Value("tcp")).asString();
    return contact;
}

Contact Contact::addCarrier(ConstString newCarrier) const { return addSocket(std::move(newCarrier), host, port); }

Contact Contact::addSocket(ConstString newCarrier, ConstString newHost, int newPort) const {
    Contact contact = byName(name);
    contact.carrier = std::move(newCarrier);
    contact.host = std::move(newHost);
    contact.port = newPort;
    return contact;
}

ConstString Contact::toString() const { return impl::concat(carrier, carrier.empty() ? "" : ":/", name); }

} // namespace vorn::os
