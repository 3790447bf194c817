#pragma once

#include <vorn/os/impl/Assertion.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::os::impl {

/// Chooses, for each key, the candidate that has stood longest. For one thread at a time.
template <typename Candidate>
class ElectionOf {
public:
    void add(const std::string& key, const Candidate* candidate) { candidates[key].push_back(candidate); }

    void remove(const std::string& key, const Candidate* candidate) {
        const auto record = candidates.find(key);
        if (record == candidates.end()) {
            failAssertion(__FILE__, __LINE__, "rec!=NULL");
        }
        std::erase(record->second, candidate);
        if (record->second.empty()) {
            candidates.erase(record);
        }
    }

    /// Null when nobody stands.
    const Candidate* getElect(const std::string& key) const {
        const auto record = candidates.find(key);
        return record != candidates.end() ? record->second.front() : nullptr;
    }

private:
    std::unordered_map<std::string, std::vector<const Candidate*>> candidates;
};

} // namespace vorn::os::impl
