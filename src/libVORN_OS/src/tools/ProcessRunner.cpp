#include "ProcessRunner.h"

#include "CommandWords.h"
#include "ProcessRunnerParts.h"
#include "src/platform/Process.h"

#include <vorn/os/Network.h>
#include <vorn/os/impl/Companion.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <utility>
#include <vector>

namespace vorn::os::impl {

namespace {

constexpr const char* kUsage =
    "vorn run --server SERVERPORT\nrun a server on the local machine\n\n"
    "vorn run --on SERVERPORT --as TAG --cmd COMMAND [ARGLIST] [--workdir WORKDIR]\nrun a command on SERVERPORT "
    "server\n\n"
    "vorn run --on SERVERPORT --as TAG --stdio STDIOSERVERPORT [--geometry WxH+X+Y] --cmd COMMAND [ARGLIST] "
    "[--workdir WORKDIR]\n"
    "run a command on SERVERPORT server sending I/O to STDIOSERVERPORT server\n\n"
    "vorn run --on SERVERPORT --kill TAG SIGNUM\nsend SIGNUM signal to TAG command\n\n"
    "vorn run --on SERVERPORT --sigterm TAG\nterminate TAG command\n\n"
    "vorn run --on SERVERPORT --sigtermall\nterminate all commands\n\n"
    "vorn run --on SERVERPORT --ps\nreport commands running on SERVERPORT\n\n"
    "vorn run --on SERVERPORT --isrunning TAG\nTAG command is running?\n\n"
    "vorn run --on SERVERPORT --exit\nstop SERVERPORT server\n\n";

/// Puts the words after the last "--cmd" in the "cmd" group as the strings that the user gave: read as values, they
/// would reach the program changed, `007` as 7 and `-e` as 0.0.
void keepCommandWords(Arguments arguments, Property& options) {
    const auto isOption = [](const std::string& word) { return word.starts_with("--"); };
    const auto head = std::find(arguments.rbegin(), arguments.rend(), "--cmd");
    if (head == arguments.rend()) {
        return;
    }
    Bottle group;
    group.addString("cmd");
    for (auto word = head.base(); word != arguments.end() && !isOption(*word); ++word) {
        group.addString(*word);
    }
    options.putGroup(std::move(group));
}

} // namespace

namespace ProcessRunner {

std::string& serverPortName() {
    static std::string name;
    return name;
}

bool isValidTag(std::string_view tag) {
    return !tag.empty() && std::ranges::none_of(tag, [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return byte <= ' ' || byte == 0x7f || character == '"' || character == '\'';
    });
}

std::string commandLineOf(const Searchable& request) {
    const Bottle& group = request.findGroup("cmd");
    std::vector<std::string> words;
    for (int i = 1; i < group.size(); ++i) {
        words.push_back(textOf(group.get(i)));
    }
    return Process::joinCommandLine(words);
}

void printUsage(std::string_view message) {
    std::fprintf(stderr, "%.*s", static_cast<int>(message.size()), message.data());
    std::fprintf(stderr, "\nUSAGE:\n\n");
    std::fprintf(stderr, "%s", kUsage);
}

int main(Arguments arguments) {
    serverPortName().clear();
    if (!Network::checkNetwork()) {
        std::fprintf(stderr, "ERROR: no vorn network found.\n");
        return -1;
    }
    Property options;
    options.fromCommandLine(static_cast<int>(arguments.size()), CommandWords::argumentVector(arguments).data(), false,
                            true);
    keepCommandWords(arguments, options);

    if (options.check("echo")) {
        std::printf("Program echo starting...\n");
        for (std::string word; std::cin >> word;) {
            std::printf("%s\n", word.c_str());
            std::fflush(stdout);
        }
        return 0;
    }
    if (!options.check("help")) {
        if (options.check("server")) {
            return runServer(textOf(options.find("server")));
        }
        for (const char* key : {"stdio", "cmd", "kill", "sigterm", "sigtermall", "exit", "isrunning", "ps"}) {
            if (options.check(key)) {
                return runClient(options);
            }
        }
    }
    printUsage("");
    return 0;
}

} // namespace ProcessRunner

int Companion::cmdRun(Arguments arguments) { return ProcessRunner::main(arguments); }

} // namespace vorn::os::impl
