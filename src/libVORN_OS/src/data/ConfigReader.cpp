/*
 * Reads configuration text into a property, one line at a time. Entries go straight to the target
 * until a header in brackets opens a section; from then on they gather there and are stored as one
 * group when the next header or the end of the text comes. Include headers lead back into
 * readFile, with a chain of sources that stops a file from including itself. Damage is logged and
 * remembered while reading goes on with what is left.
 */
#include "ConfigReader.h"

#include <vorn/os/impl/ArgumentSplitter.h>
#include <vorn/os/impl/Logger.h>
#include <vorn/os/impl/NetType.h>
#include <vorn/os/impl/StringInputStream.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace vorn::os::impl {
namespace {

constexpr std::size_t kMaxLineLength = 999;
constexpr int kMaxIncludeDepth = 100;
constexpr std::string_view kSearchPathKey = "CONFIG_PATH";

enum class Outcome {
    read,
    /// The file is not there or is already being read. An including file does without it.
    skipped,
    /// Something in it was lost.
    damaged,
};

/// A file that is being read, and the chain of files that included it.
struct Source {
    std::string path;
    const Source* includer = nullptr;
};

Outcome readFile(Property& target, std::string_view fileName, const Searchable& env, bool wipe, const Source* includer);

// Cuts at the first double slash outside quotes: from a "b//c" // d it keeps a "b//c" and the
// blank after it. A backslash hides the next character, so an escaped quote does not end the
// quoted part.
std::string_view withoutComment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && line.substr(i).starts_with("//")) {
            return line.substr(0, i);
        }
    }
    return line;
}

/// Turns `key = value` into `key value`.
Bottle withoutEqualsSign(Bottle line) {
    if (line.get(1).asString() != "=") {
        return line;
    }
    Bottle shorter;
    shorter.add(line.get(0));
    for (int i = 2; i < line.size(); ++i) {
        shorter.add(line.get(i));
    }
    return shorter;
}

/// Takes the lines of one text into a property.
class Parser {
public:
    Parser(Property& target, const Searchable& env, const Source& source) : target(target), env(env), source(source) {}

    Outcome parse(std::string_view text) {
        StringInputStream lines(concat(text, "\n\n")); // The second lets a last line end in a backslash.
        bool more = true;
        while (more) {
            takeLine(NetType::readLine(lines, '\n', &more));
        }
        // No header follows the last section, so it has to be stored here.
        storeSection();
        return outcome;
    }

private:
    void takeLine(std::string_view raw) {
        // The comment goes before the variables are expanded, so that a value with a double slash
        // in it is not cut.
        const std::optional<std::string> line = expandVariables(withoutComment(raw), env, target);
        if (!line) {
            fail("a line's variables make it too long");
        } else if (!line->starts_with('[')) {
            takeEntry(*line);
        } else if (const std::size_t end = line->find(']'); end != std::string::npos) {
            takeHeader(line->substr(1, end - 1));
        }
    }

    void takeEntry(std::string_view line) {
        Bottle words;
        if (!words.fromString(line)) {
            fail("lists are nested too deep");
        } else if (words.size() > 0 && section.size() > 0) {
            // Entries of a section become lists inside it, while those outside become groups of
            // the target.
            section.addList() = withoutEqualsSign(std::move(words));
        } else if (words.size() > 0) {
            target.putGroup(withoutEqualsSign(std::move(words)));
        }
    }

    // Takes four forms: [include file], [include name file], [list member] and [name].
    void takeHeader(const std::string& content) {
        // Must come first, since the includes and lookups below have to find the entries of the
        // section that ends here.
        storeSection();
        // Content without a blank is not split, so it falls through to the last case and names a
        // section as it stands.
        const Bottle words(content.find(' ') != std::string::npos ? content : "");
        const std::string first = words.get(0).toString();
        const std::string second = words.get(1).toString();
        if (first == "include" && words.size() == 2) {
            include(target, second);
        } else if (first == "include" && words.size() > 2) {
            includeAsSection(second, words.get(2).toString());
        } else if (words.size() == 2) {
            // After [camera left] and [camera right] the group camera holds left and right, and
            // each of the two has a section of its own.
            Bottle members = groupSoFar(first);
            members.addString(second);
            target.putGroup(std::move(members));
            section = groupSoFar(second);
        } else if (!content.empty()) {
            // Also reached with three or more words that do not start with include; the whole
            // content is then the name.
            section = groupSoFar(content);
        }
    }

    void include(Property& into, std::string_view fileName) {
        // Entries already there are kept. A skipped file does not count against this text, but a
        // damaged one does.
        if (readFile(into, fileName, env, false, &source) == Outcome::damaged) {
            outcome = Outcome::damaged;
        }
    }

    void includeAsSection(const std::string& name, std::string_view fileName) {
        Property entries;
        // Starts from what the target has under the name, so that the file adds to the section.
        entries.fromSearchable(target.findGroup(name));
        include(entries, fileName);
        Bottle group;
        group.addString(name);
        group.append(entries.toBottle());
        // A group with nothing but its name is not stored.
        if (group.size() > 1) {
            target.putGroup(std::move(group));
        }
    }

    /// The name, followed by whatever the target holds under it already.
    Bottle groupSoFar(const std::string& name) const {
        Bottle group;
        group.addString(name);
        // The tail leaves out the name that the found group starts with, as it was added above.
        // Without such a group nothing is appended.
        group.append(target.findGroup(name).tail());
        return group;
    }

    void storeSection() {
        if (section.size() > 0) {
            // The exchange leaves the section empty, which marks it as closed.
            target.putGroup(withoutEqualsSign(std::exchange(section, {})));
        }
    }

    // Does not stop the parsing: later lines are still taken, but the outcome stays damaged.
    void fail(std::string_view why) {
        Logger::get().error("cannot read all of ", source.path, ": ", why);
        outcome = Outcome::damaged;
    }

    Property& target;
    const Searchable& env;
    const Source& source;
    /// The open section, with its name first; empty outside sections.
    Bottle section;
    Outcome outcome = Outcome::read;
};

struct FoundFile {
    std::ifstream stream;
    /// What was put in front of the name to find it.
    std::string prefix;
};

std::optional<FoundFile> tryOpen(const std::string& prefix, std::string_view fileName) {
    std::ifstream stream(concat(prefix, fileName), std::ios::binary);
    stream.peek(); // A folder opens, but cannot be read.
    // An empty file sets the end mark but not the bad one, so it counts as found.
    if (!stream.is_open() || stream.bad()) {
        return std::nullopt;
    }
    return FoundFile{std::move(stream), prefix};
}

std::optional<FoundFile> search(std::string_view fileName, const std::string& searchPath) {
    VORN_DEBUG(Logger::get(), "looking for ", fileName, ", search path: ", searchPath);
    // The name is tried as given before the directories, which follow in the order of the path.
    // The first file that can be read wins.
    if (auto file = tryOpen("", fileName)) {
        return file;
    }
    for (const std::string& directory : ArgumentSplitter::split(searchPath, ';')) {
        VORN_DEBUG(Logger::get(), "looking for ", fileName, " as ", directory, '/', fileName);
        if (auto file = tryOpen(directory + '/', fileName)) {
            return file;
        }
    }
    return std::nullopt;
}

/// The file's text. Logs why when there is none.
std::optional<std::string> load(std::istream& stream, const std::string& path) {
    std::string text;
    // Line ends and carriage returns do not count, so a line of 999 bytes passes and one of 1000
    // fails the whole file.
    std::size_t lineLength = 0;
    int lineNumber = 1;
    for (char c = 0; stream.get(c); text += c) {
        if (c == '\n') {
            lineLength = 0;
            ++lineNumber;
        } else if (c != '\r' && ++lineLength > kMaxLineLength) {
            Logger::get().error("line ", lineNumber, " of ", path, " is longer than ", kMaxLineLength, " bytes");
            return std::nullopt;
        }
    }
    // Reaching the end also stops the loop, but just a real read error sets the bad mark.
    if (stream.bad()) {
        Logger::get().error("cannot read from ", path);
        return std::nullopt;
    }
    return text;
}

// Compares with the chain of includers and not with every file read so far, so one file may be
// included twice side by side.
bool includesItself(const Source& source) {
    int depth = 0;
    for (const Source* outer = source.includer; outer != nullptr; outer = outer->includer) {
        std::error_code ignored;
        // Compares the files themselves, so another spelling of the path or a link is recognised.
        // An error counts as not the same, and the limit on depth ends chains that this test does
        // not catch.
        if (++depth > kMaxIncludeDepth || std::filesystem::equivalent(outer->path, source.path, ignored)) {
            return true;
        }
    }
    return false;
}

Outcome readFile(Property& target, std::string_view fileName, const Searchable& env, bool wipe,
                 const Source* includer) {
    const std::string searchPath = env.check(kSearchPathKey, Value(""), "path to search for config files").toString();
    std::optional<FoundFile> file = search(fileName, searchPath);
    if (!file) {
        Logger::get().error("cannot read from ", fileName);
        return Outcome::skipped;
    }
    const Source source{concat(file->prefix, fileName), includer};
    if (includesItself(source)) {
        Logger::get().error(source.path, " includes itself");
        return Outcome::skipped;
    }
    const std::optional<std::string> text = load(file->stream, source.path);
    if (!text) {
        return Outcome::damaged;
    }

    // A copy, so that the longer search path holds for files included from this one and not for
    // its includer.
    Property innerEnv;
    innerEnv.fromSearchable(env);
    if (const std::string_view directory = directoryOf(fileName); !directory.empty()) {
        // Lets a file include its neighbours by their bare names. With the search path /etc, the
        // prefix /etc/ and the directory robots this gives /etc;/etc/robots.
        innerEnv.put(kSearchPathKey, concat(searchPath, searchPath.empty() ? "" : ";", file->prefix, directory));
    }
    // Wiping waits until the text is loaded, so a file that cannot be read leaves the target as it
    // was.
    if (wipe) {
        target = Property();
    }
    return Parser(target, innerEnv, source).parse(*text);
}

} // namespace

bool readConfigFile(Property& target, std::string_view fileName, const Searchable& env, bool wipe) {
    // Here a skipped file is a failure too, unlike for an include.
    return readFile(target, fileName, env, wipe, nullptr) == Outcome::read;
}

bool readConfigText(Property& target, std::string_view text, const Searchable& env, bool wipe) {
    if (wipe) {
        target = Property();
    }
    // The parser keeps a reference to the temporary source, which lasts until this whole
    // expression is done.
    return Parser(target, env, Source{"the configuration text"}).parse(text) == Outcome::read;
}

} // namespace vorn::os::impl
