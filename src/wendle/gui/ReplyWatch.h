#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace vorn::wendle {

/// Which of the calibration window's requests a board leaves unanswered, and so which of them a step of the window
/// asks. A plain value, for the thread of the window.
///
/// Each request that goes unanswered costs the window the whole wait for its reply. So a step stops asking once one
/// request has gone unanswered, and a kind of request (a command, whatever its channel) that went unanswered is asked
/// again only every few steps, after the others. When nothing was answered between two unanswered requests, the board
/// is taken to be silent, and every kind waits for its turn to be asked again. Whatever the board does, a step then
/// waits at most once for a reply, and a board that lacks a command still has every other value read at every step.
class ReplyWatch {
public:
    /// How many steps a kind of request that went unanswered is left out.
    static constexpr int kRetrySteps = 4;

    enum class Turn {
        /// In its place among the step's requests.
        NOW,
        /// After all of those, since it went unanswered before.
        LATER,
        /// Not in this step.
        SKIP,
    };

    void beginStep();
    Turn turnOf(std::uint8_t command) const;
    void record(std::uint8_t command, bool answered);

    /// Whether a request of that kind was answered during this step.
    bool wasAnswered(std::uint8_t command) const { return answeredNow.contains(command); }
    /// Whether that kind went unanswered, apart from what the whole board leaves unanswered.
    bool isLost(std::uint8_t command) const { return lostAt.contains(command); }
    bool isSilent() const { return silent; }

    /// The line that says what the board does not answer; empty while it answers everything.
    std::string status() const;

private:
    int step = 0;
    /// A request of this step went unanswered.
    bool waited = false;
    /// Something was answered since the last request that was not.
    bool answeredSinceLoss = true;
    bool silent = false;
    int silentSince = 0;
    /// Each kind that went unanswered, and the step in which it was last asked.
    std::map<std::uint8_t, int> lostAt;
    std::set<std::uint8_t> answeredNow;
};

/// What a request of the window reads, as the status line names it.
const char* requestName(std::uint8_t command);

} // namespace vorn::wendle
