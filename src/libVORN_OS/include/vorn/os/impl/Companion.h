#pragma once

#include <vorn/os/impl/CommandEntry.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::os::impl {

/// The command tool set behind the `vorn` program: a table of command words, each with a handler and a line of help.
/// A handler takes the words after its command word and gives the process's exit status. For one thread.
class Companion {
public:
    using Entry = CommandEntry<Companion, int>;

    Companion();

    /// The process's tool set.
    static Companion& getInstance();

    /// Runs the command that the words name, after the program's name and the optional leading words "verbose" and
    /// "admin". With no command word, or an unknown one, prints the help listing and gives 1.
    static int dispatch(int argc, const char* const* argv);
    int dispatch(Arguments words);

    const std::vector<std::string>& getWords() const { return words; }

    // The handlers, one for each command word.
    int cmdHelp(Arguments arguments);
    int cmdVersion(Arguments arguments);
    int cmdDetect(Arguments arguments);
    int cmdWhere(Arguments arguments);
    int cmdConf(Arguments arguments);
    int cmdName(Arguments arguments);
    int cmdConnect(Arguments arguments);
    int cmdDisconnect(Arguments arguments);
    int cmdRead(Arguments arguments);
    int cmdWrite(Arguments arguments);
    int cmdReadWrite(Arguments arguments);
    int cmdRpc(Arguments arguments);
    int cmdRpcServer(Arguments arguments);
    int cmdForward(Arguments arguments);
    int cmdRegression(Arguments arguments);
    int cmdServer(Arguments arguments);
    int cmdCheck(Arguments arguments);
    int cmdTerminate(Arguments arguments);
    int cmdPing(Arguments arguments);
    int cmdExists(Arguments arguments);
    int cmdWait(Arguments arguments);
    int cmdCmake(Arguments arguments);
    int cmdRun(Arguments arguments);
    int cmdNamespace(Arguments arguments);
    int cmdClean(Arguments arguments);
    int cmdResource(Arguments arguments);

    /// 0 when a connection to the port can be opened, 1 when it cannot, 2 when the port has no valid address.
    static int probePort(std::string_view name, bool quiet);
    /// Probes until the port answers, also when the name server starts only meanwhile; it never gives up.
    static int waitForPort(std::string_view name, bool quiet);

    /// Asks the name server to keep a connection, or with an empty destination to list what it keeps.
    static int subscribe(std::string_view source, std::string_view destination);
    static int unsubscribe(std::string_view source, std::string_view destination);

    /// One line of standard input without its line feed; a last line may lack it. Nothing once the input has ended.
    static std::optional<std::string> readStdinLine();
    /// Whether a line ends the input of "write" and "rpc": one that starts with a control character other than a tab
    /// or an escape. Text in other languages and terminal colours pass.
    static bool endsInput(std::string_view line);

    int readPort(const std::string& name, const std::string& source, bool showEnvelope);
    int writePort(const std::string& name, Arguments targets);
    /// The input side of a console that the process runner opens: once the relayed program's side has connected, or
    /// at the latest when the runner would give up on it, each line goes to it unchanged, and then the end of input.
    static int relayConsoleInput(const std::string& name);
    int rpcSession(const std::string& connectionName, const std::string& target);
    int forwardLoop(const std::string& local, const std::string& remote);

private:
    void add(const std::string& word, Entry::Handler handler, std::string_view help = {});

    std::unordered_map<std::string, Entry> commands;
    std::vector<std::string> words;
    std::vector<std::string> helpTexts;
    bool adminMode = false;
};

} // namespace vorn::os::impl
