#pragma once

#include <vorn/os/Property.h>

#include <string>
#include <string_view>
#include <vector>

namespace vorn::os {

/// A program's configuration, merged from its command line, the file named by "from" and a policy file, in that order
/// of precedence; and the search for its other files. For one thread at a time.
///
/// A policy P is the file P.ini in the resource root, which the environment variable P names, or else in /etc.
class ResourceFinder : public Searchable {
public:
    /// Whether to trace each step on standard error.
    void setVerbose(bool flag = true) { verbose = flag; }

    bool configure(const ConstString& policyName, int argc, const char* const* argv, bool skipFirst = true);

    /// Looks for the file that the option `name` names, or for `name` itself: in the working directory, beside the
    /// configuration file, and in the folders of the context and of the default capabilities. Empty when not found.
    ConstString findFile(std::string_view name) const;
    ConstString findPath(std::string_view name) const { return findFile(name); }

    using Searchable::check;
    using Searchable::findGroup;
    bool check(std::string_view key) const override { return config.check(key); }
    Value& find(std::string_view key) const override { return config.find(key); }
    Bottle& findGroup(std::string_view key) const override { return config.findGroup(key); }
    ConstString toString() const override { return config.toString(); }
    Bottle toBottle() const override { return config.toBottle(); }

private:
    bool loadPolicy(const std::string& policy);
    bool readPolicyFile(const std::string& policy);
    void loadConfigFile();
    std::vector<std::string> candidatesFor(const std::string& name) const;
    std::string search(const std::string& name) const;
    void trace(const std::string& text) const;

    Property config;
    std::vector<std::string> contexts;
    std::string root;
    std::string configDir;
    bool verbose = false;
};

} // namespace vorn::os
