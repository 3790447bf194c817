#include <vorn/os/ResourceFinder.h>

#include <vorn/os/Environment.h>
#include <vorn/os/impl/Text.h>

#include <cstdio>
#include <filesystem>

namespace vorn::os {

using impl::concat;

namespace {

void say(const std::string& text) { std::fprintf(stderr, "||| %s\n", text.c_str()); }

/// The folders that are not empty, then the name.
std::string pathOf(std::initializer_list<std::string_view> folders, std::string_view name) {
    std::string path;
    for (const std::string_view folder : folders) {
        if (!folder.empty()) {
            path += concat(folder, '/');
        }
    }
    return concat(path, name);
}

bool isInWorkingDirectory(std::string_view context) {
    return context == "." || context.starts_with("./") || context.starts_with(".\\");
}

} // namespace

bool ResourceFinder::configure(const ConstString& policyName, int argc, const char* const* argv, bool skipFirst) {
    Property options;
    options.fromCommandLine(argc, argv, skipFirst);
    if (options.check("verbose")) {
        verbose = options.check("verbose", Value(1)).asInt() != 0;
    }
    const std::string policy = options.check("policy", Value(policyName)).toString();
    if (policy.empty()) {
        say("no policy found");
        return false;
    }

    // The command line is laid over each file that is read, so that it always has the last word.
    config.fromSearchable(options, false);
    if (!loadPolicy(policy)) {
        return false;
    }
    if (options.check("context")) {
        contexts = {options.check("context", Value("default")).toString()};
        trace("added context " + contexts.front());
    }
    config.fromSearchable(options, false);
    if (config.check("from")) {
        loadConfigFile();
        config.fromSearchable(options, false);
    }
    return true;
}

ConstString ResourceFinder::findFile(std::string_view name) const {
    return search(config.check(name, Value(name)).toString());
}

bool ResourceFinder::loadPolicy(const std::string& policy) {
    trace("policy set to " + policy);
    root = config.check(policy, Value(getEnvironmentVariable(policy))).toString();
    trace(root.empty() ? concat("environment variable ", policy, " not set") : concat(policy, ": ", root));
    if (!readPolicyFile(policy)) {
        return false;
    }
    if (config.find("style").toString() != "capability") {
        say(R"(policy "style" can currently only be "capability")");
        return false;
    }
    return true;
}

bool ResourceFinder::readPolicyFile(const std::string& policy) {
    std::string tried;
    for (const std::string& folder : {root, std::string("/etc")}) {
        if (folder.empty()) {
            continue;
        }
        const std::string path = concat(folder, '/', policy, ".ini");
        trace("loading policy from " + path);
        if (config.fromConfigFile(path, Property(), false)) {
            return true;
        }
        tried += ' ' + path;
    }
    say("failed to load policy from" + tried);
    return false;
}

void ResourceFinder::loadConfigFile() {
    const std::string name = config.check("from", Value("config.ini")).toString();
    trace("default config file specified as " + name);
    const std::string found = search(name);
    const std::string& path = found.empty() ? name : found;
    configDir = impl::directoryOf(path);
    config.fromConfigFile(path, Property(), false);
}

std::vector<std::string> ResourceFinder::candidatesFor(const std::string& name) const {
    std::vector<std::string> candidates{name};
    if (!configDir.empty()) {
        candidates.push_back(pathOf({configDir}, name));
    }
    const std::string capabilities = config.check("capability_directory", Value("app")).toString();
    const auto addContext = [&](std::string_view context) {
        candidates.push_back(isInWorkingDirectory(context) ? pathOf({context}, name)
                                                           : pathOf({root, capabilities, context}, name));
    };
    for (const std::string& context : contexts) {
        addContext(context);
    }
    const Bottle& defaults = config.findGroup("default_capability");
    for (int i = 1; i < defaults.size(); ++i) {
        addContext(defaults.get(i).toString());
    }
    return candidates;
}

std::string ResourceFinder::search(const std::string& name) const {
    for (const std::string& candidate : candidatesFor(name)) {
        trace("checking " + candidate);
        std::error_code ignored;
        if (std::filesystem::exists(candidate, ignored)) {
            say("found " + candidate);
            return candidate;
        }
    }
    say("did not find " + name);
    return {};
}

void ResourceFinder::trace(const std::string& text) const {
    if (verbose) {
        say(text);
    }
}

} // namespace vorn::os
