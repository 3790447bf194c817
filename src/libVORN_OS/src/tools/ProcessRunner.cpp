#include "ProcessRunner.h"

#include "CommandWords.h"
#include "ProcessRunnerParts.h"

#include <vorn/os/Network.h>
#include <vorn/os/impl/Companion.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iostream>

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
    std::string line;
    for (int i = 1; i < group.size(); ++i) {
        // A word with blanks stays one word: the command line is split where it is not quoted.
        const std::string word = group.get(i).toString();
        line += word.find_first_of(" \t") == std::string::npos || word.starts_with('"') ? word : '"' + word + '"';
        line += ' ';
    }
    return line;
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
