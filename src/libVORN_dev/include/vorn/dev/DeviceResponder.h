#pragma once

#include <vorn/os/Bottle.h>
#include <vorn/os/PortReader.h>
#include <vorn/os/TypedReaderCallback.h>

namespace vorn::dev {

/// The handler of a device's request port: reads one command, has `respond` fill the reply and sends it back. It
/// answers "help" from the usage entries that a subclass registers, an empty reply with "nak", and sends a reply headed
/// by "many" as one message per following element.
///
/// `respond` runs on the thread of each connection, and on a buffer's callback thread; registering help is for the
/// owner before the port opens.
class DeviceResponder : public os::PortReader, public os::TypedReaderCallback<os::Bottle> {
public:
    DeviceResponder();

    /// Forgets all usage entries but the two about "help" itself.
    void resetHelp();
    void addHelpEntry(const char* syntax, const char* explanation = nullptr);

    /// Answers "help"; anything else is not recognised and gives false.
    virtual bool respond(const os::Bottle& command, os::Bottle& reply);

    bool read(os::ConnectionReader& connection) override;

    using os::TypedReaderCallback<os::Bottle>::onRead;
    /// A command without a way back: handled, and the reply dropped.
    void onRead(os::Bottle& command) override;

private:
    os::Bottle syntaxList;
    os::Bottle detailList;
};

} // namespace vorn::dev
