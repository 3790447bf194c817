#include <vorn/dev/ServerFrameGrabber.h>

#include <vorn/os/Lock.h>
#include <vorn/os/Network.h>
#include <vorn/os/Value.h>
#include <vorn/os/Vocab.h>

namespace vorn::dev {

using os::Vocab::encode;

bool RemoteFrameGrabber::open(os::Searchable& config) {
    remoteName = config.check("remote", os::Value(""), "port name of real grabber").asString();
    localName = config.check("local", os::Value("..."), "port name to use locally").asString();
    const os::ConstString carrier = config.check("stream", os::Value("tcp"), "carrier to use for streaming").asString();
    port.open(localName);
    if (!remoteName.empty()) {
        const os::ConstString local = port.getName();
        os::Network::connect(remoteName, local, carrier, true);
        os::Network::connect(local, remoteName, "", true);
    }
    reader.attach(port);
    return true;
}

bool RemoteFrameGrabber::close() {
    reader.interrupt();
    port.close();
    return true;
}

bool RemoteFrameGrabber::getImage(ImageRgb& image) {
    const os::Lock lock(imageMutex);
    const ImageRgb* const next = reader.read(true);
    if (next == nullptr) {
        return false;
    }
    image = *next;
    lastHeight = next->height();
    lastWidth = next->width();
    return true;
}

bool RemoteFrameGrabber::setControl(const char* code, std::initializer_list<double> values) {
    os::Bottle command;
    command.addVocab(encode("set"));
    command.addVocab(encode(code));
    for (const double value : values) {
        command.addDouble(value);
    }
    port.write(command);
    return true;
}

bool RemoteFrameGrabber::askControl(const char* code, os::Bottle& reply) {
    os::Bottle command;
    command.addVocab(encode("get"));
    command.addVocab(encode(code));
    return port.write(command, reply) && reply.get(0).asVocab() == encode("is");
}

double RemoteFrameGrabber::getControl(const char* code) {
    os::Bottle reply;
    return askControl(code, reply) ? reply.get(2).asDouble() : 0;
}

bool RemoteFrameGrabber::getWhiteBalance(double& blue, double& red) {
    os::Bottle reply;
    if (!askControl("whit", reply) || reply.get(3).isNull()) {
        return false;
    }
    blue = reply.get(2).asDouble();
    red = reply.get(3).asDouble();
    return true;
}

} // namespace vorn::dev
