#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorn::wendle {

/// Which of the calibration window's requests a board leaves unanswered, and so which of them a step of the window
/// asks. A plain value, for the thread of the window.
///
/// Each request that goes unanswered costs the window the whole wait for its reply. So a step stops asking once one
/// request has gone unanswered, and a kind of request (a command, whatever its channel) that went unanswered is asked
/// again only every few steps, after the others.
///
/// A kind that the board has never answered may be a command that its firmware lacks, so its silence says nothing of
/// the board's, nor does a kind that went unanswered and is asked again. The board is taken to be silent when two
/// requests go unanswered with nothing answered in between, each of a kind that it has answered before and not left
/// unanswered since, or while it has answered nothing at all. A silent board is asked nothing but
/// one probe every few steps, of a kind that it used to answer when there is one; once it answers, everything is asked
/// again. Whatever the board does, a step then waits at most once for a reply, and a board that lacks a command still
/// has every other value read at every step.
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

    /// `kinds` are the step's requests, in the order in which the step would ask them.
    void beginStep(const std::vector<std::uint8_t>& kinds);
    Turn turnOf(std::uint8_t command) const;
    void record(std::uint8_t command, bool answered);

    /// Which of the step's requests, none of which is marked `asked`, to ask next; none once the step is over.
    std::optional<std::size_t> next(const std::vector<std::uint8_t>& kinds, const std::vector<bool>& asked) const;

    /// Whether a request of that kind was answered during this step.
    bool wasAnswered(std::uint8_t command) const { return answeredNow.contains(command); }
    /// Whether that kind went unanswered, apart from what the whole board leaves unanswered.
    bool isLost(std::uint8_t command) const { return lostAt.contains(command); }
    /// Whether the board has gone unanswered in that kind, and never answered it since the window opened.
    bool lacks(std::uint8_t command) const { return isLost(command) && !everAnswered.contains(command); }
    /// Whether the board is silent, or seems to be: the last request of a kind that it used to answer went
    /// unanswered, and it has answered nothing since, in this step or before it.
    bool isSilent() const { return silent || (suspect.has_value() && answeredNow.empty()); }

    /// The line that says what the board does not answer: the kinds that went unanswered, or that it answers nothing.
    /// Empty while it answers everything.
    std::string status() const;

private:
    /// Whether a request of that kind going unanswered hints that the whole board is silent.
    bool hintsSilence(std::uint8_t command) const;
    std::optional<std::uint8_t> chooseProbe(const std::vector<std::uint8_t>& kinds) const;

    int step = 0;
    /// A request of this step went unanswered.
    bool waited = false;
    /// Whether the board is taken to be silent.
    bool silent = false;
    /// The step at which the board was found silent, or last left a probe unanswered.
    int silentSince = 0;
    /// What a silent board is asked in this step.
    std::optional<std::uint8_t> probe;
    /// A kind that the board used to answer, which went unanswered with nothing answered since.
    std::optional<std::uint8_t> suspect;
    /// Each kind that went unanswered on its own, and the step in which it was last asked.
    std::map<std::uint8_t, int> lostAt;
    /// Each kind that went unanswered since it was last answered, and the step in which it last did.
    std::map<std::uint8_t, int> missedAt;
    std::set<std::uint8_t> everAnswered;
    std::set<std::uint8_t> answeredNow;
};

/// What a request of the window reads, as the status line names it.
const char* requestName(std::uint8_t command);

} // namespace vorn::wendle
