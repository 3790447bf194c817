#include "ReplyWatch.h"

#include "downloader/Protocol.h"

#include <tuple>

namespace vorn::wendle {

void ReplyWatch::beginStep(const std::vector<std::uint8_t>& kinds) {
    ++step;
    waited = false;
    answeredNow.clear();
    probe = silent && step - silentSince >= kRetrySteps ? chooseProbe(kinds) : std::nullopt;
}

std::optional<std::uint8_t> ReplyWatch::chooseProbe(const std::vector<std::uint8_t>& kinds) const {
    // A kind that the board answered, and did not leave unanswered on its own before it fell silent, is the surest
    // sign that it is back. Among equals, the one that was missed longest ago, so that the probes take turns.
    const auto rank = [this](std::uint8_t kind) {
        const int tier = !everAnswered.contains(kind) ? 2 : lostAt.contains(kind) ? 1 : 0;
        const auto missed = missedAt.find(kind);
        return std::tuple(tier, missed == missedAt.end() ? 0 : missed->second);
    };
    std::optional<std::uint8_t> best;
    for (const std::uint8_t kind : kinds) {
        if (!best || rank(kind) < rank(*best)) {
            best = kind;
        }
    }
    return best;
}

ReplyWatch::Turn ReplyWatch::turnOf(std::uint8_t command) const {
    if (waited) {
        return Turn::SKIP;
    }
    if (silent) {
        return probe == command ? Turn::LATER : Turn::SKIP;
    }
    const auto lost = lostAt.find(command);
    if (lost == lostAt.end()) {
        return Turn::NOW;
    }
    return step - lost->second >= kRetrySteps ? Turn::LATER : Turn::SKIP;
}

std::optional<std::size_t> ReplyWatch::next(const std::vector<std::uint8_t>& kinds,
                                            const std::vector<bool>& asked) const {
    for (const Turn turn : {Turn::NOW, Turn::LATER}) {
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (!asked[i] && turnOf(kinds[i]) == turn) {
                return i;
            }
        }
    }
    return std::nullopt;
}

bool ReplyWatch::hintsSilence(std::uint8_t command) const {
    // A kind that went unanswered on its own, asked again, says nothing new when it goes unanswered once more.
    return everAnswered.empty() || (everAnswered.contains(command) && !lostAt.contains(command));
}

void ReplyWatch::record(std::uint8_t command, bool answered) {
    if (answered) {
        answeredNow.insert(command);
        everAnswered.insert(command);
        lostAt.erase(command);
        missedAt.erase(command);
        suspect.reset();
        if (silent) {
            // The board is back: what it left unanswered before it fell silent is asked again at once, after the rest.
            silent = false;
            for (auto& [kind, since] : lostAt) {
                since = step - kRetrySteps;
            }
        }
        return;
    }
    waited = true;
    missedAt[command] = step;
    if (silent) {
        silentSince = step;
        return;
    }
    if (!hintsSilence(command)) {
        lostAt[command] = step;
        return;
    }
    if (!suspect) {
        suspect = command;
        lostAt[command] = step;
        return;
    }
    silent = true;
    silentSince = step;
    // What the board used to answer went unanswered because it fell silent, not on its own.
    if (everAnswered.contains(*suspect)) {
        lostAt.erase(*suspect);
    }
    if (!everAnswered.contains(command)) {
        lostAt[command] = step;
    }
    suspect.reset();
}

std::string ReplyWatch::status() const {
    if (isSilent()) {
        return "The board does not answer.";
    }
    if (lostAt.empty()) {
        return {};
    }
    std::string text = "The board does not send its ";
    const char* separator = "";
    for (const auto& [command, since] : lostAt) {
        text += separator;
        text += requestName(command);
        separator = ", ";
    }
    return text + ".";
}

const char* requestName(std::uint8_t command) {
    switch (command) {
    case GET_SERIAL_CMD: return "serial";
    case GET_EEPROM_SAVED_CMD: return "EEPROM state";
    case GET_OFFSET_CMD: return "offsets";
    case GET_CHANNEL_VALUE_CMD: return "readings";
    case GET_MATRIX_ELEMENT_CMD: return "matrix";
    case GET_MATRIX_GAIN_CMD: return "matrix gain";
    case GET_FULL_SCALE_CMD: return "full scales";
    case GET_CALIBRATION_BIAS_CMD: return "calibration biases";
    case GET_CURRENT_BIAS_CMD: return "current biases";
    default: return "requests";
    }
}

} // namespace vorn::wendle
