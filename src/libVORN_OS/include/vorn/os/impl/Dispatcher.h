#pragma once

#include <vorn/os/impl/CommandEntry.h>
#include <vorn/os/impl/Logger.h>

#include <string>
#include <unordered_map>

namespace vorn::os::impl {

/// A command table. Once it is filled, threads may dispatch through it side by side.
template <typename Owner, typename Reply, typename Input = Arguments>
class Dispatcher {
public:
    using Entry = CommandEntry<Owner, Reply, Input>;

    void add(const std::string& word, typename Entry::Handler handler) { entries[word] = {word, handler}; }

    /// Runs the word's handler. An unknown word is logged, and gives the empty reply.
    Reply dispatch(Owner& owner, const std::string& word, Input input) const {
        const auto entry = entries.find(word);
        if (entry == entries.end()) {
            Logger::get().error("Could not find command \"", word, '"');
            return {};
        }
        return (owner.*entry->second.handler)(input);
    }

private:
    std::unordered_map<std::string, Entry> entries;
};

} // namespace vorn::os::impl
