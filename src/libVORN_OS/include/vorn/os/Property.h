#pragma once

#include <vorn/os/Bottle.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vorn::os {

/// A table of options: each key has a group, a `Bottle` of the key and its values. It travels as a bottle of groups.
///
/// Copies are deep and exact. Threads may look things up side by side while nobody changes it. In the functions that
/// fill it, `wipe` says whether to empty it first; otherwise a new group replaces an old one of the same key.
class Property : public Searchable, public Portable {
public:
    /// The table sizes itself, whatever `hashSize` suggests.
    explicit Property(int /*hashSize*/ = 0) {}

    /// Sets a key to one string. The text is not parsed.
    void put(std::string_view key, const ConstString& text);
    void put(std::string_view key, const Value& value);
    /// Sets a key to a value, and takes the value over.
    void put(std::string_view key, Value* value);
    /// Sets the group of the key that `group` starts with.
    void putGroup(Bottle group);
    void remove(std::string_view key);

    /// Takes the lists of a text such as `(device ecan) (CanDeviceNum 0)`. Gives false when they are nested too deep.
    bool fromString(std::string_view text, bool wipe = true);
    /// As `fromString(source.toString())`, but keeps doubles exact.
    void fromSearchable(const Searchable& source, bool wipe = true);
    /// Takes options such as `--from a.ini --ports 1 2 3`. `skipFirst` passes over the program's name.
    void fromCommandLine(int argc, const char* const* argv, bool skipFirst = true, bool wipe = true);
    /// Takes the pairs of a URL's query, such as `/page?name=my%20port&go=1`, as strings.
    void fromQueryString(std::string_view text, bool wipe = true);

    /// Reads a configuration file: lines of bottle text, `[section]` and `[include file]` headers, `//` comments and
    /// `$variables`. `env` supplies variables, and in "CONFIG_PATH" the folders to search, separated by ';'.
    /// Logs why and gives false when the file cannot be read, or it or a file it includes has an overlong line.
    bool fromConfigFile(std::string_view fileName, const Searchable& env = Property(), bool wipe = true);
    /// As `fromConfigFile`, from the text itself.
    bool fromConfig(std::string_view text, const Searchable& env = Property(), bool wipe = true);

    using Searchable::check;
    using Searchable::findGroup;
    bool check(std::string_view key) const override;
    /// The first value of the key's group.
    Value& find(std::string_view key) const override;
    Bottle& findGroup(std::string_view key) const override;

    /// The groups in the order of their keys.
    ConstString toString() const override;
    Bottle toBottle() const override;

    bool read(ConnectionReader& reader) override;
    bool write(ConnectionWriter& writer) override;

private:
    using PropertyTable = std::map<std::string, Bottle, std::less<>>;

    Bottle& groupOf(std::string_view key) const;

    /// Mutable because lookups hand out references that are not const.
    mutable PropertyTable table;
};

} // namespace vorn::os
