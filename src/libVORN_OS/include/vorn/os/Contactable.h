#pragma once

#include <vorn/os/Contact.h>
#include <vorn/os/PortReader.h>
#include <vorn/os/PortReport.h>
#include <vorn/os/PortWriter.h>

#include <string_view>

namespace vorn::os {

/// What all kinds of port have in common: a name on the network, and connections. Any thread may call it.
class Contactable {
public:
    virtual ~Contactable() = default;

    /// Starts to accept connections, after closing if it was open. Without `registerName` the name server is left out,
    /// and the contact must hold the address to listen at.
    virtual bool open(const Contact& contact, bool registerName = true) = 0;
    /// For the name "..." the name server chooses one.
    virtual bool open(std::string_view name) = 0;

    // Each sends this port's output to another port too.
    virtual bool addOutput(const Contact& contact) = 0;
    virtual bool addOutput(std::string_view name, std::string_view carrier) = 0;
    virtual bool addOutput(std::string_view name) = 0;

    /// Drops every connection and gives up the name. No peer can hold it up for more than a few seconds.
    virtual void close() = 0;
    /// Wakes a read that is waiting for a message.
    virtual void interrupt() = 0;

    /// The port's address; invalid before it has been opened.
    virtual Contact where() const = 0;
    virtual ConstString getName() const { return where().getName(); }

    /// Sets the line of text, such as a `Stamp`, that goes with every message from now on. A port has one envelope:
    /// one that arrives with a message replaces it.
    virtual bool setEnvelope(PortWriter& envelope) = 0;
    virtual bool getEnvelope(PortReader& envelope) = 0;

    virtual int getInputCount() = 0;
    virtual int getOutputCount() = 0;

    /// Describes the port and its connections, at once.
    virtual void getReport(PortReport& reporter) = 0;
    /// Reports the connections that are made and dropped, until the port has closed.
    virtual void setReporter(PortReport& reporter) = 0;

    /// Whether some output is still busy with a message.
    virtual bool isWriting() = 0;
};

} // namespace vorn::os
