#pragma once

#include "downloader/BoardInfo.h"
#include "downloader/DownloadRun.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

/// The rules of the board table, apart from its widgets. Plain functions.
namespace vorn::wendle {

/// One row of the table, as it is shown.
struct BoardRow {
    bool selected;
    unsigned int address;
    std::string type;
    std::string release;
    std::string version;
    std::string build;
    std::string serial;
    std::string status;
    std::string additionalInfo;
    bool eeprom;
};

/// `unstopped`: a run started the board and did not stop it.
BoardRow rowOf(const BoardInfo& board, bool unstopped = false);

/// The boards that runs started and did not stop, by address. They may still be in their bootloaders, where they take
/// whatever a run sends to every board, and are told to start it by its stop. Forgotten when the bus is closed, since
/// a technician may then have switched them off and on. A plain value.
class UnstoppedBoards {
public:
    /// A run that reached its stop stopped the boards that it selected; one that did not leaves those it started.
    void noteRun(const std::vector<BoardInfo>& boards, const DownloadOutcome& outcome);
    void clear() { addresses.clear(); }
    bool contains(int address) const { return addresses.contains(address); }

    /// Why a run of the boards that are selected must not start: it would leave out some of these, which would take
    /// its file all the same. Nothing when it may, or when nothing is selected.
    std::optional<std::string> refusal(const std::vector<BoardInfo>& boards) const;

private:
    std::set<int> addresses;
};

/// Boards of different types cannot be loaded together: a board may change its selection only while none is selected,
/// or when it is of the type of the last selected one.
bool maySelect(const std::vector<BoardInfo>& boards, std::size_t row);

/// The one selected board, when it is a running Fortel.
std::optional<std::size_t> boardToCalibrate(const std::vector<BoardInfo>& boards);

/// The address that an edited "ID" cell asks for: a decimal number from 1 to 15 other than the present one.
std::optional<int> requestedAddress(const std::string& text, int present);

/// The additional information that an edited cell asks for; nothing when it is what the row shows.
std::optional<std::string> requestedInfo(const std::string& text, const BoardRow& row);

} // namespace vorn::wendle
