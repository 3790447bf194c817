/*
 * Forwards the public calls to one PortCoreAdapter, which is created with the port and holds its
 * state. The exception is `addOutput`: its overloads fold name and carrier into a Contact and go
 * through Network, which sends the request to this port by name. The port therefore has to be open
 * and running before outputs are added.
 */
#include <vorn/os/Port.h>

#include "PortCoreAdapter.h"

#include <vorn/os/Network.h>

namespace vorn::os {

Port::Port() : implementation(std::make_unique<impl::PortCoreAdapter>()) {}

// Callbacks may use the port until it has closed.
Port::~Port() { implementation->close(); }

bool Port::open(const Contact& contact, bool registerName) { return implementation->open(contact, registerName); }

bool Port::open(std::string_view name) { return open(Contact::byName(ConstString(name)), true); }

// Any carrier travels within the contact's text, so the separate carrier argument stays empty.
bool Port::addOutput(const Contact& contact) { return Network::connect(getName(), contact.toString(), {}, true); }

bool Port::addOutput(std::string_view name, std::string_view carrier) {
    return addOutput(Contact::byName(ConstString(name)).addCarrier(ConstString(carrier)));
}

bool Port::addOutput(std::string_view name) { return addOutput(Contact::byName(ConstString(name))); }

void Port::close() { implementation->close(); }

void Port::interrupt() { implementation->interrupt(); }

Contact Port::where() const { return implementation->getAddress().toContact(); }

bool Port::setEnvelope(PortWriter& envelope) { return implementation->setEnvelope(envelope); }

bool Port::getEnvelope(PortReader& envelope) { return implementation->getEnvelope(envelope); }

int Port::getInputCount() { return implementation->getInputCount(); }

int Port::getOutputCount() { return implementation->getOutputCount(); }

void Port::getReport(PortReport& reporter) { implementation->describe(reporter); }

// Only the address is handed on. PortCore keeps it for its reports until a running port has shut
// down, so the reporter has to live that long.
void Port::setReporter(PortReport& reporter) { implementation->setReportCallback(&reporter); }

bool Port::isWriting() { return implementation->isWriting(); }

bool Port::write(PortWriter& writer, PortWriter* callback) { return implementation->send(writer, nullptr, callback); }

bool Port::write(PortWriter& writer, PortReader& reader, PortWriter* callback) {
    return implementation->send(writer, &reader, callback);
}

bool Port::read(PortReader& reader, bool willReply) { return implementation->read(reader, willReply); }

bool Port::reply(PortWriter& writer) { return implementation->reply(writer); }

void Port::setReader(PortReader& reader) { implementation->setReader(&reader); }

void Port::setReaderCreator(PortReaderCreator& creator) { implementation->setReadCreator(creator); }

// The flag is turned round: background writing on means not waiting after a send.
void Port::enableBackgroundWrite(bool backgroundFlag) { implementation->setWaitAfterSend(!backgroundFlag); }

} // namespace vorn::os
