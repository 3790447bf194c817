#include "src/tools/ProcessRunner.h"

#include <vorn/os/impl/Companion.h>

#include <gmock/gmock.h>

namespace vorn::os::impl {
namespace {

TEST(InputLines, OnlyControlCharactersOtherThanTabAndEscapeEndTheInput) {
    const struct {
        std::string_view line;
        bool ends;
    } cases[] = {
        {"", false},
        {"text", false},
        {"\tindented", false},
        {"\x1b"
         "[1mbold",
         false},
        {"\xc3\xbc"
         "ber",
         false},
        {"\r", false},
        {"\x04", true},
        {"\x03stop", true},
        {"\x1a", true},
        {std::string_view("\0x", 2), false},
    };
    for (const auto& [line, ends] : cases) {
        EXPECT_EQ(Companion::endsInput(line), ends) << testing::PrintToString(std::string(line));
    }
}

TEST(RunnerTags, RefuseWhatWouldChangeAPortNameOrACommandLine) {
    for (const char* tag : {"ed", "tag-1", "a.b", "x/y"}) {
        EXPECT_TRUE(ProcessRunner::isValidTag(tag)) << tag;
    }
    for (const char* tag : {"", "a b", "a\"b", "a'b", "a\tb", "a\nb", "a\x7f"}) {
        EXPECT_FALSE(ProcessRunner::isValidTag(tag)) << testing::PrintToString(std::string(tag));
    }
}

TEST(RunnerRequests, GiveTheirCommandLineWordByWord) {
    Bottle request("(cmd ls -l \"a b\") (as x)");
    EXPECT_EQ(ProcessRunner::commandLineOf(request), "ls -l \"a b\" ");
    Bottle words;
    Bottle& group = words.addList();
    for (const char* word : {"cmd", "echo", "c\"d", "", "007"}) {
        group.addString(word);
    }
    EXPECT_EQ(ProcessRunner::commandLineOf(words), "echo \"c\\\"d\" \"\" 007 ");
    EXPECT_EQ(ProcessRunner::commandLineOf(Bottle("(as x)")), "");
}

} // namespace
} // namespace vorn::os::impl
