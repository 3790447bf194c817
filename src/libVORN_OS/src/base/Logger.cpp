#include <vorn/os/impl/Logger.h>

#include <vorn/os/Lock.h>

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Callback.h>
#include <ace/Log_Record.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vorn::os::impl {
namespace {

class LibraryLogCallback final : public ACE_Log_Msg_Callback {
public:
    void log(ACE_Log_Record& record) override { Logger::get().log(record); }
};

/// Takes over the main thread's share of ACE's log before `main` begins.
[[maybe_unused]] const bool kLibraryLogCaptured = [] {
    ACE_LOG_MSG->set_flags(ACE_Log_Msg::MSG_CALLBACK);
    ACE_LOG_MSG->clr_flags(ACE_Log_Msg::STDERR);
    Logger::captureLibraryLog();
    return true;
}();

} // namespace

Logger::Logger(std::string prefix, Logger* parent)
    : parent(parent), root(parent != nullptr ? parent->root : *this), prefix(std::move(prefix)) {}

Logger& Logger::get() {
    static auto* const logger = new Logger("vorn");
    return *logger;
}

void Logger::captureLibraryLog() {
    static auto* const callback = new LibraryLogCallback;
    ACE_LOG_MSG->msg_callback(callback);
}

void Logger::exit(int code) { std::exit(code); }

void Logger::show(int level, std::string_view text) const {
    if (!isShown(level)) {
        return;
    }
    if (parent != nullptr) {
        parent->show(level, concat(getPrefix(), ": ", text));
        return;
    }
    const std::string thread = level > LEVEL_DEBUG ? "" : formatted("(%04x)", static_cast<unsigned>(gettid()));
    const std::string line = concat(getPrefix(), thread, ": ", text, '\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Logger::log(ACE_Log_Record& record) const { show(static_cast<int>(record.type()), record.msg_data()); }

void Logger::setVerbosity(int verbosity) {
    if (verbosity == 0) {
        threshold = LEVEL_INFO;
    } else {
        threshold = verbosity > 0 ? INT_MIN : INT_MAX;
    }
}

void Logger::setPrefix(std::string newPrefix) {
    const Lock lock(prefixMutex);
    prefix = std::move(newPrefix);
}

std::string Logger::getPrefix() const {
    const Lock lock(prefixMutex);
    return prefix;
}

} // namespace vorn::os::impl
