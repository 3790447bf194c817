#pragma once

#include <vorn/os/ConstString.h>
#include <vorn/os/SearchMonitor.h>

#include <memory>
#include <string_view>

namespace vorn::os {

class Bottle;
class Value;

/// Anything that maps keys to values. A lookup never fails: what is missing is the null `Value` or null `Bottle`.
///
/// The answers are references into the object, good until it is next changed; as with a pointer, they are not const
/// because the object is. Threads may look things up side by side while nobody changes it and no monitor is set.
class Searchable {
public:
    virtual ~Searchable() = default;

    virtual bool check(std::string_view key) const = 0;
    virtual Value& find(std::string_view key) const = 0;
    /// The whole entry of a key, with the key as its first element.
    virtual Bottle& findGroup(std::string_view key) const = 0;

    // The comment says what the key is for. It goes to the monitor, and may be null.
    bool check(std::string_view key, const char* comment) const;
    Bottle& findGroup(std::string_view key, const char* comment) const;
    /// Points `result` at the key's value, or leaves it alone and gives false.
    bool check(std::string_view key, Value*& result, const char* comment = nullptr) const;
    /// A copy of the key's value, or of the fallback.
    Value check(std::string_view key, const Value& fallback, const char* comment = nullptr) const;

    /// Whether this is the answer of a lookup that found nothing.
    virtual bool isNull() const { return false; }

    virtual ConstString toString() const = 0;
    /// What parsing `toString()` gives, except that doubles are not rounded on the way.
    virtual Bottle toBottle() const;

    /// The monitor is not owned, and copies of this object do not inherit it. Null removes it, as does its end.
    virtual void setMonitor(SearchMonitor* monitor, std::string_view context = {});
    SearchMonitor* getMonitor() const { return watch ? watch->monitor.lock().get() : nullptr; }
    ConstString getContext() const { return watch ? watch->context : ConstString(); }
    void reportToMonitor(const SearchReport& report) const;

protected:
    Searchable() = default;
    Searchable(const Searchable& /*other*/) noexcept {}
    Searchable& operator=(const Searchable& /*other*/) noexcept { return *this; }

    /// Reports the answer of `findGroup`, and passes the monitor on to the group.
    void reportGroup(std::string_view key, Bottle& group) const;

private:
    struct Watch {
        std::weak_ptr<SearchMonitor> monitor;
        ConstString context;
    };

    void reportComment(std::string_view key, const char* comment) const;

    /// Behind a pointer because every element of every message is searchable, and hardly any is monitored.
    std::unique_ptr<Watch> watch;
};

} // namespace vorn::os
