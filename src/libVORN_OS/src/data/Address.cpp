/*
 * Converts addresses to and from contacts and prints them.
 */
#include <vorn/os/impl/Address.h>

#include <vorn/os/impl/Text.h>

namespace vorn::os::impl {

Address Address::fromContact(const Contact& contact) {
    return {contact.getHost(), contact.getPort(), contact.getCarrier(), contact.getName()};
}

Contact Address::toContact() const {
    return isValid() ? Contact::byName(regName).addSocket(carrier, name, port) : Contact::invalid();
}

std::string Address::toString() const { return concat(carrier, "://", name, ':', port); }

std::string Address::describe() const { return regName.empty() ? toString() : concat(regName, " at ", toString()); }

} // namespace vorn::os::impl
