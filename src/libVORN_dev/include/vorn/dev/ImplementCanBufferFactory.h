/*
 * Builds a frame buffer as three parallel arrays: zeroed records, messages bound one to one to
 * them, and the pointers handed to the caller. Freeing finds the first two arrays through the
 * first pointer, so that entry must still be the one created here.
 */
#pragma once

#include <vorn/dev/ICanBufferFactory.h>

#include <cstdio>

namespace vorn::dev {

/// The buffer factory of a device whose frames are `Message`s over `Record`s. Any thread may call it.
template <typename Message, typename Record>
class ImplementCanBufferFactory : public ICanBufferFactory {
public:
    CanBuffer createBuffer(int elements) override {
        if (elements <= 0) {
            return {};
        }
        auto* records = new Record[elements]();
        auto* messages = new Message[elements];
        auto* pointers = new CanMessage*[elements];
        for (int i = 0; i < elements; ++i) {
            messages[i].setBuffer(reinterpret_cast<unsigned char*>(&records[i]));
            pointers[i] = &messages[i];
        }
        return {pointers, elements};
    }

    void destroyBuffer(CanBuffer& buffer) override {
        if (buffer.data == nullptr) {
            std::fputs("Warning trying to detroy non valid buffer\n", stderr);
            return;
        }
        // A buffer made of another message type fails this cast and is left unfreed.
        auto* messages = dynamic_cast<Message*>(buffer.data[0]);
        if (messages == nullptr || messages->getPointer() == nullptr) {
            std::fputs("Warning, troubles destroying memory\n", stderr);
            return;
        }
        // Records go first: their address is read from the first message, which the next line
        // destroys.
        delete[] reinterpret_cast<Record*>(messages->getPointer());
        delete[] messages;
        delete[] buffer.data;
    }
};

} // namespace vorn::dev
