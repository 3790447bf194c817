#include "ProcessRunner.h"

#include "ProcessRunnerParts.h"

#include <vorn/os/Network.h>
#include <vorn/os/Port.h>

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace vorn::os::impl {

namespace {

using ProcessRunner::textOf;

/// An option counts as missing when it is absent or its value is empty.
bool missing(const Property& options, std::string_view key) { return textOf(options.find(key)).empty(); }

/// The first check that fails, as its error text; empty when all pass.
std::string firstError(std::initializer_list<std::pair<bool, const char*>> checks) {
    for (const auto& [failed, text] : checks) {
        if (failed) {
            return text;
        }
    }
    return {};
}

constexpr const char* kMissingServer = "SYNTAX ERROR: missing remote server\n";
constexpr const char* kMissingTag = "SYNTAX ERROR: missing tag\n";
constexpr const char* kMissingCommand = "SYNTAX ERROR: missing command\n";

void copyGroups(const Property& options, Bottle& message, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (options.check(key)) {
            message.addList() = options.findGroup(key);
        }
    }
}

/// 0 when a start gave a process id, also one that a console's server passed on as text.
int startStatus(const Bottle& reply) {
    const Value& first = reply.get(0);
    const int id = first.isString() ? Bottle(first.asString()).get(0).asInt() : first.asInt();
    return id >= 1 ? 0 : 2;
}

int statusOf(const Bottle& reply, std::string_view success) {
    if (reply.size() == 0) {
        return -1;
    }
    return success.empty() || reply.get(0).toString() == success ? 0 : 2;
}

} // namespace

namespace ProcessRunner {

int runClient(const Property& options) {
    const auto fail = [](const std::string& error) {
        printUsage(error);
        return -1;
    };
    const std::string on = textOf(options.find("on"));
    if (options.check("cmd")) {
        const bool relayed = options.check("stdio");
        std::string error =
            firstError({{relayed && missing(options, "stdio"), "SYNTAX ERROR: missing remote stdio server\n"},
                        {missing(options, "cmd"), kMissingCommand},
                        {missing(options, "as"), kMissingTag},
                        {missing(options, "on"), kMissingServer}});
        if (error.empty() && relayed && !isValidTag(textOf(options.find("as")))) {
            error = "SYNTAX ERROR: a tag may not hold blanks, quotes or control characters\n";
        }
        if (!error.empty()) {
            return fail(error);
        }
        Bottle message;
        if (relayed) {
            copyGroups(options, message, {"stdio", "cmd", "as", "on", "workdir", "geometry"});
        } else {
            copyGroups(options, message, {"cmd", "as", "workdir"});
        }
        const Bottle reply = request(message, relayed ? textOf(options.find("stdio")) : on);
        return reply.size() == 0 ? -1 : startStatus(reply);
    }
    if (options.check("kill")) {
        const Bottle& group = options.findGroup("kill");
        const std::string error = firstError({{on.empty(), kMissingServer},
                                              {textOf(group.get(1)).empty(), kMissingTag},
                                              {group.get(2).asInt() == 0, "SYNTAX ERROR: missing signum\n"}});
        if (!error.empty()) {
            return fail(error);
        }
        Bottle message;
        copyGroups(options, message, {"kill"});
        return statusOf(request(message, on), "kill OK");
    }
    if (options.check("sigterm")) {
        const std::string error =
            firstError({{missing(options, "sigterm"), "SYNTAX ERROR: missing tag"}, {on.empty(), kMissingServer}});
        if (!error.empty()) {
            return fail(error);
        }
        Bottle message;
        copyGroups(options, message, {"sigterm"});
        return statusOf(request(message, on), "sigterm OK");
    }
    struct Plain {
        const char* key;
        const char* success;
        bool needsTag;
    };
    for (const Plain plain : {Plain{"sigtermall", "", false}, Plain{"ps", "", false},
                              Plain{"isrunning", "running", true}, Plain{"exit", "", false}}) {
        if (!options.check(plain.key)) {
            continue;
        }
        const std::string error =
            firstError({{on.empty(), kMissingServer}, {plain.needsTag && missing(options, plain.key), kMissingTag}});
        if (!error.empty()) {
            return fail(error);
        }
        Bottle message;
        copyGroups(options, message, {plain.key});
        return statusOf(request(message, on), plain.success);
    }
    return 0;
}

Bottle request(const Bottle& message, const std::string& serverName) {
    Bottle reply;
    if (Port port; port.open("...")) {
        const std::string name = port.where().getName();
        if (Network::connect(name, serverName, nullptr, true)) {
            Bottle sent(message);
            port.write(sent, reply);
            Network::disconnect(name, serverName, true);
        }
        port.close();
    }
    std::printf("RESPONSE:\n=========\n");
    for (int i = 0; i < reply.size(); ++i) {
        std::printf("%s\n", reply.get(i).toString().c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
    return reply;
}

} // namespace ProcessRunner

} // namespace vorn::os::impl
