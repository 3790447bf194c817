#include <vorn/os/impl/Companion.h>

#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/Version.h>

#include <cstdio>

namespace vorn::os::impl {

namespace {

/// The width to which a command word is padded in the help listing.
constexpr std::size_t kWordColumn = 12;

} // namespace

Companion::Companion() {
    add("help", &Companion::cmdHelp, "get this list");
    add("version", &Companion::cmdVersion, "get version information");
    add("detect", &Companion::cmdDetect, "search for the vorn name server");
    add("where", &Companion::cmdWhere, "report where the vorn name server is running");
    add("conf", &Companion::cmdConf, "report location of configuration file, and optionally fix it");
    add("name", &Companion::cmdName, "send commands to the vorn name server");
    add("connect", &Companion::cmdConnect, "create a connection between two ports");
    add("disconnect", &Companion::cmdDisconnect, "remove a connection between two ports");
    add("read", &Companion::cmdRead, "read from the network and print to standard output");
    add("write", &Companion::cmdWrite, "write to the network from standard input");
    add("readwrite", &Companion::cmdReadWrite,
        "read from the network and print to standard output, write to the network from standard input");
    add("rpc", &Companion::cmdRpc, "read/write commands to a port, in standard format");
    add("rpcserver", &Companion::cmdRpcServer, "make a test RPC server to receive and reply to Bottle-format messages");
    add("forward", &Companion::cmdForward, "forward commands to a port, in standard format (experimental)");
    add("regression", &Companion::cmdRegression, "run regression tests, if linked");
    add("server", &Companion::cmdServer, "run vorn name server");
    add("check", &Companion::cmdCheck, "run a simple sanity check to see if vorn is working");
    add("terminate", &Companion::cmdTerminate, "terminate a vorn-terminate-aware process by name");
    add("ping", &Companion::cmdPing, "get live information about a port");
    add("exists", &Companion::cmdExists, "check if a port or connection is alive");
    add("wait", &Companion::cmdWait, "wait for a port to be alive");
    add("cmake", &Companion::cmdCmake, "create files to help compiling VORN projects");
    add("run", &Companion::cmdRun, "start and stop processes (experimental)");
    add("namespace", &Companion::cmdNamespace, "set or query the name of the vorn name server (default is /root)");
    add("clean", &Companion::cmdClean, "try to remove inactive entries from the name server");
    add("resource", &Companion::cmdResource, "locates resource files (see ResourceFinder class)");
}

Companion& Companion::getInstance() {
    static Companion companion;
    return companion;
}

void Companion::add(const std::string& word, Entry::Handler handler, std::string_view help) {
    commands[word] = {word, handler};
    words.push_back(word);
    helpTexts.emplace_back(help);
}

int Companion::dispatch(int argc, const char* const* argv) {
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    return getInstance().dispatch(words);
}

int Companion::dispatch(Arguments words) {
    for (; !words.empty() && (words.front() == "verbose" || words.front() == "admin"); words = words.subspan(1)) {
        if (words.front() == "verbose") {
            Logger::get().setVerbosity(1);
        } else {
            adminMode = true;
        }
    }
    const auto entry = words.empty() ? commands.end() : commands.find(words.front());
    if (entry == commands.end()) {
        cmdHelp({});
        return 1;
    }
    return (this->*entry->second.handler)(words.subspan(1));
}

int Companion::cmdHelp(Arguments /*arguments*/) {
    std::printf("Usage:\n");
    std::printf("  <vorn> [verbose] [admin] command arg1 arg2 ...\n");
    std::printf("Here are commands you can use:\n");
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (word.size() < kWordColumn) {
            word.resize(kWordColumn, ' ');
        }
        std::printf("%s ", word.c_str());
        std::printf("%s\n", helpTexts[i].c_str());
    }
    return 0;
}

int Companion::cmdVersion(Arguments /*arguments*/) {
    std::printf("VORN version %s\n", getVersionString().c_str());
    return 0;
}

int Companion::cmdRegression(Arguments /*arguments*/) {
    std::fprintf(stderr, "no regression tests linked in this version\n");
    return 1;
}

} // namespace vorn::os::impl
