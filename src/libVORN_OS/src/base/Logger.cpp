#include <vorn/os/impl/Logger.h>

#include <vorn/os/Lock.h>

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Backend.h>
#include <ace/Log_Record.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vorn::os::impl {
namespace {

/// ACE keeps a log callback per thread, and a thread it did not start has none, so the root takes ACE's
/// records through the one back end that ACE shares between all threads.
class LibraryLogBackend final : public ACE_Log_Msg_Backend {
public:
    int open(const ACE_TCHAR* /*loggerKey*/) override { return 0; }
    int reset() override { return 0; }
    int close() override { return 0; }
    ssize_t log(ACE_Log_Record& record) override {
        Logger::get().log(record);
        return 0;
    }
};

/// Takes over ACE's log, on every thread, before `main` begins. The flags are process-wide.
[[maybe_unused]] const bool kLibraryLogCaptured = [] {
    static auto* const backend = new LibraryLogBackend;
    ACE_Log_Msg::msg_backend(backend);
    ACE_LOG_MSG->set_flags(ACE_Log_Msg::CUSTOM);
    ACE_LOG_MSG->clr_flags(ACE_Log_Msg::STDERR);
    return true;
}();

} // namespace

Logger::Logger(std::string prefix, Logger* parent)
    : parent(parent), root(parent != nullptr ? parent->root : *this), prefix(std::move(prefix)) {}

Logger& Logger::get() {
    static auto* const logger = new Logger("vorn");
    return *logger;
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

void Logger::log(ACE_Log_Record& record) const {
    // ACE's messages carry their own line end, and every line shown here gets one.
    std::string_view text = record.msg_data();
    while (text.ends_with('\n') || text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    show(static_cast<int>(record.type()), text);
}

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
