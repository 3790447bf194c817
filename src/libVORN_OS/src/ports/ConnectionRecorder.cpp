/*
 * Passes reads and reply writes through to the real connection while storing the same values in
 * two buffers, one per direction. Handing itself out as the writer is what brings the reply past
 * it. `fini` settles both buffers and has to come before `write`, which replays them, request
 * first, into another connection.
 */
#include "ConnectionRecorder.h"

#include <vorn/os/Value.h>
#include <vorn/os/Vocab.h>

namespace vorn::os::impl {
namespace {

void replay(const BufferedConnectionWriter& store, ConnectionWriter& connection) {
    for (const std::string_view block : store.blocks()) {
        connection.appendExternalBlock(block.data(), block.size());
    }
}

} // namespace

ConnectionRecorder::ConnectionRecorder(ConnectionReader& connection) : reader(connection) { reader.convertTextMode(); }

bool ConnectionRecorder::fini() {
    if (writerStore.count() > 0) {
        // A reply in the store means that `writer` was set, since the append methods go through it
        // first.
        writer->convertTextMode();
    }
    // An object from this process may have been taken whole, without any reading. It is gone before the log is written.
    if (Portable* const object = readerStore.count() == 0 ? reader.getReference() : nullptr) {
        BufferedConnectionWriter image;
        object->write(image);
        // The image ends with this block, so its bytes go in as a copy.
        readerStore.appendBlockCopy(image.toString());
    }
    return readerStore.count() > 0;
}

bool ConnectionRecorder::expectBlock(void* data, std::ptrdiff_t length) {
    const bool ok = reader.expectBlock(data, length);
    if (ok) {
        readerStore.appendBlock(data, length);
    }
    return ok;
}

ConstString ConnectionRecorder::expectText(int terminator) {
    ConstString text = reader.expectText(terminator);
    // What a failed read returned is passed on to the caller but kept out of the log.
    if (!reader.isError()) {
        readerStore.appendString(text, terminator);
    }
    return text;
}

int ConnectionRecorder::expectInt() {
    const int value = reader.expectInt();
    if (!reader.isError()) {
        readerStore.appendInt(value);
    }
    return value;
}

double ConnectionRecorder::expectDouble() {
    const double value = reader.expectDouble();
    if (!reader.isError()) {
        readerStore.appendDouble(value);
    }
    return value;
}

ConnectionWriter* ConnectionRecorder::getWriter() {
    writer = reader.getWriter();
    // Asking for the writer again starts the reply over, so the log holds just what was appended
    // since the last call.
    writerStore.clear();
    return writer != nullptr ? this : nullptr;
}

void ConnectionRecorder::appendBlock(const void* data, std::size_t length) {
    writer->appendBlock(data, length);
    writerStore.appendBlock(data, length);
}

void ConnectionRecorder::appendInt(int value) {
    writer->appendInt(value);
    writerStore.appendInt(value);
}

void ConnectionRecorder::appendDouble(double value) {
    writer->appendDouble(value);
    writerStore.appendDouble(value);
}

void ConnectionRecorder::appendString(std::string_view text, int terminator) {
    writer->appendString(text, terminator);
    writerStore.appendString(text, terminator);
}

bool ConnectionRecorder::write(ConnectionWriter& connection) {
    if (writerStore.count() > 0) {
        connection.appendInt(CODE_LIST);
        // The list has three elements: the vocab written next, then the request and the reply from
        // the two replays.
        connection.appendInt(3);
        connection.appendInt(CODE_VOCAB);
        connection.appendInt(Vocab::encode("rpc"));
    }
    replay(readerStore, connection);
    replay(writerStore, connection);
    connection.convertTextMode();
    return !connection.isError();
}

} // namespace vorn::os::impl
