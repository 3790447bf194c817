/*
 * Fixes the edge cases of the text helpers: null strings, characters packed into integers, and
 * splitting with its limits.
 */
#include <vorn/os/Vocab.h>
#include <vorn/os/impl/ArgumentSplitter.h>

#include <gmock/gmock.h>

namespace vorn::os::impl {
namespace {

using testing::ElementsAre;

TEST(ConstString, TakesANullPointerAsEmpty) { EXPECT_EQ(ConstString(static_cast<const char*>(nullptr)) + "a", "a"); }

TEST(Vocab, PacksFourCharactersLowestFirst) {
    EXPECT_EQ(Vocab::encode("set"), 0x00746573);
    EXPECT_EQ(Vocab::encode("listen"), 0x7473696C);
    EXPECT_EQ(Vocab::encode(""), 0);
    // The first byte is -1 and the second adds 1 << 8, giving 255; unsigned bytes would give 511.
    EXPECT_EQ(Vocab::encode("\xFF\x01"), 255) << "characters count as signed";
    EXPECT_EQ(Vocab::decode(0x7473696C), "list");
    // Zero bytes are skipped wherever they stand, not taken as the end.
    EXPECT_EQ(Vocab::decode(0x00620061), "ab");
    EXPECT_EQ(Vocab::decode(-5), "");
}

TEST(ArgumentSplitter, CutsWordsAndKeepsItsLimits) {
    using ArgumentSplitter::split;
    EXPECT_THAT(split("  a  b "), ElementsAre("a", "b"));
    EXPECT_THAT(split("x;;y z\nw", ';'), ElementsAre("x", "y z", "w"));
    // Tabs, carriage returns and bytes beyond ASCII are dropped without separating words.
    EXPECT_THAT(split("a\tb\xC3\xA9 c\r"), ElementsAre("ab", "c"));
    EXPECT_THAT(split(std::string(300, 'w') + " x"), ElementsAre(std::string(255, 'w'), "x"));
    const auto words = split("a b c d e f g h i j k l m n o p q r s t u v w");
    EXPECT_EQ(words.size(), 20U);
    EXPECT_EQ(words.back(), "t");
}

} // namespace
} // namespace vorn::os::impl
