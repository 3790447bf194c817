#pragma once

#include <vorn/os/impl/Text.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

class ACE_Log_Record;

/// Logs the pieces at debug level. When that is switched off they are not even evaluated.
#define VORN_DEBUG(logger, ...)                                                                                        \
    do {                                                                                                               \
        if ((logger).isShown(::vorn::os::impl::Logger::LEVEL_DEBUG)) {                                                 \
            (logger).show(::vorn::os::impl::Logger::LEVEL_DEBUG, ::vorn::os::impl::concat(__VA_ARGS__));               \
        }                                                                                                              \
    } while (false)

namespace vorn::os::impl {

/// The diagnostic log: a tree of loggers, each adding its prefix, whose root prints to standard error.
/// Any thread may call it.
class Logger {
public:
    enum Level : int { LEVEL_DEBUG = 4, LEVEL_INFO = 8, LEVEL_ERROR = 128 };

    /// A child of `parent`, which must outlive it, or a root.
    explicit Logger(std::string prefix, Logger* parent = nullptr);

    /// The process's root logger, "vorn". It is never destroyed, so threads may log while the process ends.
    static Logger& get();

    /// Ends the process in an orderly way.
    [[noreturn]] static void exit(int code);

    void show(int level, std::string_view text) const;
    void log(ACE_Log_Record& record) const;
    bool isShown(int level) const { return level >= root.threshold.load(std::memory_order_relaxed); }

    /// Logs the pieces, joined as by `concat`.
    template <typename... Pieces>
    void info(const Pieces&... pieces) const {
        showPieces(LEVEL_INFO, pieces...);
    }
    template <typename... Pieces>
    void error(const Pieces&... pieces) const {
        showPieces(LEVEL_ERROR, pieces...);
    }

    /// Of a root: 0 shows all but debug lines, more shows everything, less shows nothing.
    void setVerbosity(int verbosity);
    void setPrefix(std::string newPrefix);

private:
    template <typename... Pieces>
    void showPieces(int level, const Pieces&... pieces) const {
        if (isShown(level)) {
            show(level, concat(pieces...));
        }
    }

    std::string getPrefix() const;

    const Logger* parent;
    const Logger& root;
    std::atomic<int> threshold = LEVEL_INFO;
    mutable std::mutex prefixMutex;
    std::string prefix;
};

} // namespace vorn::os::impl
