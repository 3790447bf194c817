#include "Settings.h"

#include "FileText.h"

#include <fstream>

namespace vorn::wendle {
namespace {

constexpr std::string_view kCalibrationLine = "calib";

} // namespace

Settings readSettings(const std::filesystem::path& file) {
    std::ifstream input(file);
    std::string text;
    if (!input || !std::getline(input, text, '\0')) {
        return {};
    }
    const std::vector<std::string_view> lines = splitLines(text);
    Settings settings;
    if (!lines.empty() && !lines[0].empty()) {
        settings.firmware = std::string(lines[0].substr(0, kMaxSettingsLine));
    }
    settings.calibration = lines.size() > 1 && lines[1] == kCalibrationLine;
    return settings;
}

bool writeSettings(const std::filesystem::path& file, const Settings& settings) {
    std::string text = settings.firmware.value_or("") + '\n';
    if (settings.calibration) {
        text += std::string(kCalibrationLine) + '\n';
    }
    return replaceFile(file, text).empty();
}

} // namespace vorn::wendle
