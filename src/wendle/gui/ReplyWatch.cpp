#include "ReplyWatch.h"

#include "downloader/Protocol.h"

namespace vorn::wendle {

void ReplyWatch::beginStep() {
    ++step;
    waited = false;
    answeredNow.clear();
}

ReplyWatch::Turn ReplyWatch::turnOf(std::uint8_t command) const {
    if (waited) {
        return Turn::SKIP;
    }
    const auto lost = lostAt.find(command);
    if (!silent && lost == lostAt.end()) {
        return Turn::NOW;
    }
    const int since = silent ? silentSince : lost->second;
    return step - since >= kRetrySteps ? Turn::LATER : Turn::SKIP;
}

void ReplyWatch::record(std::uint8_t command, bool answered) {
    if (answered) {
        answeredNow.insert(command);
        answeredSinceLoss = true;
        lostAt.erase(command);
        if (silent) {
            // The board is back: what it left unanswered before it fell silent is asked again at once.
            silent = false;
            for (auto& [kind, since] : lostAt) {
                since = step - kRetrySteps;
            }
        }
        return;
    }
    waited = true;
    if (!answeredSinceLoss) {
        silent = true;
        silentSince = step;
    } else {
        lostAt[command] = step;
    }
    answeredSinceLoss = false;
}

std::string ReplyWatch::status() const {
    if (silent) {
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
