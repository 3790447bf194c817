#pragma once

#include "BoardInfo.h"
#include "CanDriver.h"
#include "Protocol.h"

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace vorn::wendle {

/// Talks to the boards of one CAN bus: finds them, loads their firmware, and changes their settings. For one thread.
///
/// An operation gives 0 on success and -1 on failure, unless it says otherwise. It returns when it is done, which may
/// take seconds, and says on standard output what went wrong.
class Downloader {
public:
    using Duration = os::Clock::Duration;

    explicit Downloader(os::Clock& clock = os::Clock::system()) : time(clock) {}

    os::Clock& clock() const { return time; }
    /// The lines that were printed about the latest failure.
    const std::string& lastError() const { return errorText; }

    // The bus and its boards.

    /// Opens the bus, in place of any that is open.
    int initDriver(os::Searchable& options);
    int stopDriver();
    bool isConnected() const { return link != nullptr; }

    /// Replaces the list of boards, unless it fails.
    int discoverBoards();
    /// For the caller to select boards and set their EEPROM options. Good until the next discovery.
    std::vector<BoardInfo>& boards() { return boardList; }
    const std::vector<BoardInfo>& boards() const { return boardList; }

    /// Gives question marks when the request cannot be sent.
    int getAdditionalInfo(int address, std::string& text);
    /// Gives the empty text unless a known Fortel has that address and answers.
    int getSerialOfFortel(int address, std::string& serial);

    // No board acknowledges these two: the discovery with which they end shows what it took.
    int changeAddress(int address, int newAddress, int type);
    /// The text is cut, or filled with zeros, to 32 characters.
    int changeAdditionalInfo(int address, std::string_view text);

    // The steps of a download, which `downloadFirmware` puts together.

    int openFile(const std::string& path);
    /// Reads and closes the open file, and keeps its lines if all of them are fit for boards of the type.
    int checkFile(int type);
    /// Forgets the file. The line counts stay.
    void closeFile();
    int startBoard(int address, bool eeprom, int type);
    /// Sends the next line of the checked file to the selected boards. Gives 1, or 0 when no line was left, or -1.
    int downloadLine(int address, int type);
    int stopBoard(int address);
    /// Stops every selected board with one command to them all, and gives those that did not acknowledge it, which
    /// may still be in their bootloaders; each is named in an error line.
    std::vector<int> stopSelected();
    int linesDone() const { return nextLine; }
    int linesTotal() const { return lineCount; }

    // The commands of a Fortel. One that reads takes the first reply to its request that arrives after it was sent,
    // passing over other boards' frames and the board's replies to other requests, and leaves the result alone when
    // none comes in time.

    int setMatrixElement(int address, int row, int column, int value);
    int getMatrixElement(int address, int row, int column, int& value);
    int setMatrixGain(int address, int gain);
    int getMatrixGain(int address, int& gain);
    int setOffset(int address, int channel, int offset);
    int getOffset(int address, int channel, int& offset);
    int getChannelValue(int address, int channel, bool calibrated, int& value);
    int resetCalibrationBias(int address);
    /// From the present readings.
    int setCalibrationBias(int address);
    int setCalibrationBias(int address, int channel, int bias);
    int getCalibrationBias(int address, int channel, int& bias);
    int resetCurrentBias(int address);
    /// From the present readings.
    int setCurrentBias(int address);
    int getCurrentBias(int address, int channel, int& bias);
    int setFullScale(int address, int channel, int fullScale);
    int getFullScale(int address, int channel, int& fullScale);
    /// The text is cut, or filled with zeros, to 7 characters.
    int setSerial(int address, std::string_view serial);
    int getSerial(int address, std::string& serial);
    int openCalibration(int address);
    int saveToEeprom(int address);
    int getEepromSaved(int address, bool& saved);
    /// Steps each channel's offset until its raw value is within 128 of the target. Fails at once when the board does
    /// not answer, and at the end when a channel never got there. `carryOn`, when given, is called between the steps,
    /// and stops the adjustment with a failure when it gives false.
    int autoOffset(int address, int target, const std::function<bool()>& carryOn = {});

    /// How long a command that reads waits for its reply.
    static constexpr Duration kReplyTimeout = std::chrono::seconds(1);

private:
    using Bytes = std::vector<std::uint8_t>;

    /// A frame that was received.
    struct Reply {
        unsigned int id;
        Bytes data;

        static Reply of(const dev::CanMessage& frame);
        bool answers(int command) const { return !data.empty() && data[0] == command; }
        bool isFrom(int messageClass, int address) const;
    };
    using Replies = std::vector<Reply>;
    using ReplyTest = std::function<bool(const Reply&)>;

    struct Link {
        explicit Link(std::unique_ptr<CanDriver> opened)
            : driver(std::move(opened)), transmitBuffer(*driver, 1), receiveBuffer(*driver, CanDriver::kMaxFrames) {}

        std::unique_ptr<CanDriver> driver;
        dev::OwnedCanBuffer transmitBuffer;
        dev::OwnedCanBuffer receiveBuffer;
    };

    /// Prints the message, and gives -1.
    int fail(std::string message);
    /// As `fail`, for a further line on the same failure.
    int explain(std::string_view message);
    /// Says so when there is no driver. `command` names the command in the message.
    bool isReady(std::string_view command = {});
    /// Sends one frame and says nothing.
    bool transmit(int messageClass, int address, const Bytes& data);
    /// Sends one frame, or says why it cannot.
    int send(int messageClass, int address, const Bytes& data, std::string_view command = {});
    Replies collect(int count, Duration timeout = kReplyTimeout, const CanDriver::FrameTest& wanted = {});
    /// Sends the stop command to the address, on an empty receive queue, and waits as the bootloaders need.
    bool sendStop(int address);
    /// Collects the replies that `isAck` takes, until there is one or the time is up. The bus may be busy with other
    /// boards' traffic, which must neither end the wait nor crowd the answer out.
    Replies awaitAck(const ReplyTest& isAck, Duration timeout = kReplyTimeout);
    /// Collects one reply that `counts` takes from each selected board, until each has given one or the time is up.
    Replies awaitEachSelected(const ReplyTest& counts, Duration timeout = kReplyTimeout);
    /// Collects the acknowledgements of the command, until every selected board has given one or the time is up.
    Replies awaitAcks(BootloaderCommand command, Duration timeout = kReplyTimeout);

    int collectBoards();

    int sendSrecLine(const FirmwareLine& line, int address);
    int sendHexLine(const FirmwareLine& line, int address, int type);
    /// Sends the address frame and then the data frames, with a pause after each, the last of them by `sendAnswered`.
    int sendBlock(const Bytes& header, std::span<const std::uint8_t> data, int address, Duration headerPause,
                  Duration dataPause);
    /// Sends the last frame of a block or an end record to the bootloaders, which they answer.
    int sendAnswered(int address, const Bytes& data);
    /// A bootloader's positive answer to an Intel HEX block or an end record.
    static bool isAckOf(BootloaderCommand command, const Reply& reply);
    int checkAcks(BootloaderCommand command, const Replies& replies);

    int tell(int address, const Bytes& request);
    /// Whether the frame is the board's reply to the request, which repeats it, and is at least `length` bytes long.
    static bool isReplyTo(const Bytes& request, std::size_t length, int address, const Reply& reply);
    /// Sends the request, and waits for its reply among whatever else arrives.
    std::optional<Bytes> ask(int address, const Bytes& request, std::size_t length);
    /// For a reply that repeats the request and adds a 16-bit value.
    int askValue(int address, const Bytes& request, int& value);
    enum class Adjusted { DONE, LOST, STOPPED };
    Adjusted adjustOffset(int address, int channel, int target, int& value, const std::function<bool()>& carryOn);

    os::Clock& time;
    std::string errorText;
    /// Null while disconnected.
    std::unique_ptr<Link> link;
    std::vector<BoardInfo> boardList;

    std::ifstream file;
    /// Empty unless a checked file is open.
    std::vector<FirmwareLine> lines;
    int nextLine = 0;
    int lineCount = 0;
};

} // namespace vorn::wendle
