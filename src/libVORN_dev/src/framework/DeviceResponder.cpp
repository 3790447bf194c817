#include <vorn/dev/DeviceResponder.h>

#include <vorn/os/ConnectionReader.h>
#include <vorn/os/ConnectionWriter.h>
#include <vorn/os/Vocab.h>

namespace vorn::dev {
namespace {

using os::Vocab::encode;

/// Sends each element after the marker as a message of its own; a list goes as that list.
void writeMany(const os::Bottle& reply, os::ConnectionWriter& writer) {
    for (int i = 1; i < reply.size(); ++i) {
        const os::Value& element = reply.get(i);
        if (element.isList()) {
            element.asList()->write(writer);
        } else {
            os::Bottle single;
            single.add(element);
            single.write(writer);
        }
    }
}

} // namespace

DeviceResponder::DeviceResponder() { resetHelp(); }

void DeviceResponder::resetHelp() {
    syntaxList.clear();
    detailList.clear();
    addHelpEntry("[help]", "list usage");
    addHelpEntry("[help] [more]", "list usage with some comments");
}

void DeviceResponder::addHelpEntry(const char* syntax, const char* explanation) {
    syntaxList.addString(syntax);
    detailList.add(os::Value::makeList(syntax));
    detailList.addString(std::string("   ") + (explanation != nullptr ? explanation : ""));
}

bool DeviceResponder::respond(const os::Bottle& command, os::Bottle& reply) {
    if (command.get(0).asVocab() != encode("help")) {
        reply.addString("command not recognized");
        return false;
    }
    if (syntaxList.size() == 0) {
        reply.addString("no documentation available");
        return false;
    }
    reply.addVocab(encode("many"));
    reply.append(command.get(1).toString() == "more" ? detailList : syntaxList);
    return true;
}

bool DeviceResponder::read(os::ConnectionReader& connection) {
    os::Bottle command;
    if (!command.read(connection)) {
        return false;
    }
    os::Bottle reply;
    respond(command, reply);
    os::ConnectionWriter* const writer = connection.getWriter();
    if (writer == nullptr) {
        return true;
    }
    if (reply.size() == 0) {
        reply.addVocab(encode("nak"));
        reply.write(*writer);
    } else if (reply.get(0).toString() == "many") {
        writeMany(reply, *writer);
    } else {
        reply.write(*writer);
    }
    return true;
}

void DeviceResponder::onRead(os::Bottle& command) {
    os::Bottle reply;
    respond(command, reply);
}

} // namespace vorn::dev
