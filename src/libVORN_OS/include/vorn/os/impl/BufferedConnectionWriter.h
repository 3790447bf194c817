#pragma once

#include <vorn/os/ConnectionWriter.h>
#include <vorn/os/ManagedBytes.h>
#include <vorn/os/impl/SizedWriter.h>

#include <string>
#include <vector>

namespace vorn::os::impl {

/// Collects an outgoing message as a few blocks. Small pieces are copied into pools that grow from block to block;
/// external blocks are only pointed at. A writer that is cleared and used again allocates nothing for messages of
/// ordinary size. For one thread at a time.
class BufferedConnectionWriter final : public ConnectionWriter, public SizedWriter {
public:
    explicit BufferedConnectionWriter(bool textMode = false) : textMode(textMode) {}

    void appendBlock(const void* data, std::size_t length) override;
    void appendInt(int value) override;
    void appendDouble(double value) override;
    void appendString(std::string_view text, int terminator = '\n') override;
    void appendExternalBlock(const void* data, std::size_t length) override;

    void appendBlockCopy(std::string_view block) { appendBlock(block.data(), block.size()); }
    void appendExternalBlock(std::string_view block) { appendExternalBlock(block.data(), block.size()); }
    /// Appends the text and a NUL.
    void appendStringCopy(std::string_view text);
    /// Appends the text and its NUL; a long one is not copied.
    void appendExternalString(const std::string& text);
    /// Appends the text and CR LF.
    void appendLine(std::string_view text);

    /// From now on external blocks are copied too, for a message that is sent after its author has moved on.
    void copyExternalBlocks() { copiesExternal = true; }
    /// What is appended from now on goes in front of what is there already.
    void addToHeader();
    /// Forgets the blocks.
    void clear();
    /// Forgets the blocks, the reply handler and the reference, and sets the mode of the next message.
    void reset(bool newTextMode);

    /// The whole message in one piece.
    std::string toString() const;

    bool isTextMode() const override { return textMode; }
    bool convertTextMode() override;
    void declareSizes(int /*count*/, const int* /*sizes*/) override {}
    void setReplyHandler(PortReader& reader) override { replyHandler = &reader; }
    void setReference(Portable* object) override { reference = object; }
    bool isValid() const override { return true; }
    bool isActive() const override { return true; }
    bool isError() const override { return false; }

    std::span<const std::string_view> blocks() const override { return message; }
    PortReader* getReplyHandler() const override { return replyHandler; }
    Portable* getReference() const override { return reference; }

private:
    static constexpr std::size_t kFirstPoolLength = 1024;
    static constexpr std::size_t kLargestPoolLength = 65536;

    char* reserve(std::size_t length);
    char* allocate(std::size_t length);
    std::size_t addBlock(std::string_view block);
    void endPool() { poolRoom = {}; }

    /// The header's blocks, then the body's.
    std::vector<std::string_view> message;
    std::size_t headerCount = 0;
    bool toHeader = false;

    /// The memory behind the copied blocks. Entries from `storageInUse` on are left from earlier messages.
    std::vector<ManagedBytes> storage;
    std::size_t storageInUse = 0;

    /// What is left of the current pool, which is the block at `poolBlock`.
    Bytes poolRoom;
    std::size_t poolBlock = 0;
    std::size_t nextPoolLength = kFirstPoolLength;

    bool textMode;
    bool copiesExternal = false;
    PortReader* replyHandler = nullptr;
    Portable* reference = nullptr;
};

} // namespace vorn::os::impl
