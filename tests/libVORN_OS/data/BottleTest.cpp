/*
 * Pins down the binary image and the text form of bottles, along with copying and looking up
 * values. Images are compared with listings or with integers written by hand, and are read back
 * both whole and damaged. Text goes through the parser and the printer, whose result need not
 * equal the input. The remaining tests change a bottle while it is also the source, or after it
 * was copied or written, to show that nothing is shared or out of date.
 */
#include <vorn/os/Bottle.h>

#include "support/Capture.h"
#include "support/Wire.h"

#include <vorn/os/impl/BottleImpl.h>
#include <vorn/os/impl/MemoryReader.h>

#include <gtest/gtest.h>

#include <climits>

namespace vorn::os {
namespace {

using namespace test;

TEST(BottleBinary, HasTheseExactImages) {
    // A list starts with a code and a count. Elements of one type share a code, 256 plus their
    // own, as 257 does for integers, and then carry none themselves; a mixed list has 256 and a
    // code before each element. The length of a string counts its closing zero, so "hello" has 6.
    const std::pair<const char*, const char*> cases[] = {
        {"1 2 3", "01 01 00 00, 03 00 00 00, 01 00 00 00, 02 00 00 00, 03 00 00 00"},
        {"hello 3", "00 01 00 00, 02 00 00 00, 04 00 00 00, 06 00 00 00, 68 65 6C 6C 6F 00, 01 00 00 00, 03 00 00 00"},
        {"(1 2) x", "00 01 00 00, 02 00 00 00, 01 01 00 00, 02 00 00 00, 01 00 00 00, 02 00 00 00, 04 00 00 00,"
                    "02 00 00 00, 78 00"},
        {"1.5", "0A 01 00 00, 01 00 00 00, 00 00 00 00 00 00 F8 3F"},
        {"[set]", "09 01 00 00, 01 00 00 00, 73 65 74 00"},
        {"{1 2 255}", "0C 01 00 00, 01 00 00 00, 03 00 00 00, 01 02 FF"},
        {"x", "04 01 00 00, 01 00 00 00, 02 00 00 00, 78 00"},
        {"() ()", "00 01 00 00, 02 00 00 00, 00 01 00 00, 00 00 00 00, 00 01 00 00, 00 00 00 00"},
        {"", "00 01 00 00, 00 00 00 00"},
    };
    Bottle received; // The same for all, because a read works over what is there.
    for (const auto& [text, listing] : cases) {
        SCOPED_TRACE(text);
        const std::string image = hex(listing);
        Bottle sent(text);
        EXPECT_EQ(bytesOf(sent), image);
        // Every shorter piece of the image has to be refused, including a cut inside a count.
        for (std::size_t length = 0; length < image.size(); ++length) {
            EXPECT_FALSE(Bottle().fromBinary(image.data(), length)) << "cut to " << length;
        }
        EXPECT_TRUE(received.fromBinary(image));
        EXPECT_EQ(received.toString(), text);
    }
}

TEST(BottleBinary, CarriesLongListsAndStringsExactly) {
    Bottle sent;
    Bottle& numbers = sent.addList();
    for (int i = 0; i < 1000; ++i) {
        // Such small numbers would not survive the text form, which prints 1e-7 as 0.0.
        numbers.addDouble(1e-9 * i);
    }
    sent.addString(std::string(200'000, 's'));
    Bottle received;
    ASSERT_TRUE(received.fromBinary(bytesOf(sent)));
    EXPECT_EQ(received.get(0).asList()->get(999).asDouble(), 1e-9 * 999);
    EXPECT_TRUE(bytesOf(received) == bytesOf(sent));
}

TEST(BottleBinary, AlwaysWritesItsPresentContent) {
    Bottle outer;
    Bottle& inner = outer.addList();
    EXPECT_EQ(bytesOf(outer), ints({256, 1, 256, 0}));
    // Changes the inner list after the outer one was written, so an image kept from before would
    // be out of date. The inner code turns from 256 to 257 as its elements now share a type.
    inner.addInt(7);
    EXPECT_EQ(bytesOf(outer), ints({256, 1, 257, 1, 7}));
    EXPECT_EQ(bytesOf(inner), ints({257, 1, 7}));
}

TEST(BottleBinary, CanBeFramedByHand) {
    Bottle list;
    list.setNested(true);
    // Nested and with its element type known, the list leaves out its code: 2 is the count, 8 and
    // 9 are the elements. A string breaks the promise that all are integers, so write() then
    // fails.
    list.setSpeciality(CODE_INT);
    ASSERT_TRUE(list.fromBinary(ints({2, 8, 9})));
    EXPECT_EQ(bytesOf(list), ints({2, 8, 9}));
    list.addString("stranger");
    impl::BufferedConnectionWriter writer;
    EXPECT_FALSE(list.write(writer));
}

TEST(BottleBinary, DoesNotTrustCountsOrCodes) {
    Bottle bottle;
    // Counts must be checked before they are used for a size or a loop. They stand first as the
    // number of elements in the list, then as the length of a single string or blob.
    for (const int length : {-1, INT_MIN, INT_MAX}) {
        for (const int code : {256, 257, 260, 266}) {
            EXPECT_FALSE(bottle.fromBinary(ints({code, length, 1, 1})));
        }
        for (const int code : {260, 268}) {
            EXPECT_FALSE(bottle.fromBinary(ints({code, 1, length, 1})));
        }
    }
    EXPECT_EQ(stderrOf([&] {
                  // The second element has the code 7, which the reader does not accept. What came
                  // before it, the 5, stays in the bottle though the read fails.
                  EXPECT_FALSE(bottle.fromBinary(ints({256, 2, 1, 5, 7, 0})));
              }),
              "vorn: BottleImpl reader failed\n");
    EXPECT_EQ(bottle.toString(), "5");
}

TEST(Bottle, RefusesNestingBeyondTheLimitInBothForms) {
    for (const int depth : {Bottle::kMaxNesting, Bottle::kMaxNesting + 1, 100'000}) {
        std::string image;
        // Each pair opens a list whose one element is the next list. One level beyond the limit is
        // already too much, and 100000 shows that the refusal comes before the depth can exhaust
        // the stack.
        for (int i = 0; i < depth; ++i) {
            image += ints({256, 1});
        }
        const bool allowed = depth == Bottle::kMaxNesting;
        EXPECT_EQ(Bottle().fromBinary(image + ints({256, 0})), allowed);
        EXPECT_EQ(Bottle().fromString(std::string(depth, '(') + std::string(depth, ')')), allowed);
    }
    EXPECT_FALSE(Bottle().fromString(std::string(1000, '{') + std::string(1000, '}')));
}

TEST(BottleText, ParsesAndPrints) {
    // A number too large for an int stops at 2147483647, while blob elements keep their low eight
    // bits, so 256 gives 0 and -1 gives 255. A name in brackets is cut to four characters. Doubles
    // print with six decimals at most. Quotes appear only where the text needs them, and an
    // element left open at the end is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {R"(1 2.5 hello "a b" [set] {1 2} (3 4))", R"(1 2.5 hello "a b" [set] {1 2} (3 4))"},
        {" a\t\r\n  b ", "a b"},
        {"0x1F 010 -7 +3 - 1-2 99999999999", "31 8 -7 3 0 1 2147483647"},
        {"1e3 .5 100. -0.25 1e-7 0.1234567 0x1E", "1000.0 0.5 100.0 -0.25 0.0 0.123457 30.0"},
        {"1.2.3 . 12abc e5 x1", R"("1.2.3" "." "12abc" e5 x1)"},
        {R"("hello_1.x" "" "7" /port)", R"(hello_1.x "" "7" "/port")"},
        {R"("a\"b\\c\nd\re\t" un\ quoted)", R"("a\"b\\c\nd\ret" "un quoted")"},
        {R"x(("(" ")") {256 -1 x} [toolong] [])x", R"x(("(" ")") {0 255 0} [tool] [])x"},
        {"a (b c", "a"},
        {"a \"b c", "a"},
    };
    for (const auto& [text, printed] : cases) {
        EXPECT_EQ(Bottle(text).toString(), printed);
    }
}

TEST(BottleText, KnowsWhenATextIsComplete) {
    // An open bracket does not make a text incomplete, and neither does a parenthesis that is
    // escaped or inside quotes.
    for (const char* text : {"", "a (b) {1}", R"("a\"(")", "[", R"(\()"}) {
        EXPECT_TRUE(impl::BottleImpl::isComplete(text)) << text;
    }
    // A closing parenthesis too many counts as incomplete, as does a string whose last quote is
    // escaped.
    for (const char* text : {"(", "a)", "{1", R"("a\")"}) {
        EXPECT_FALSE(impl::BottleImpl::isComplete(text)) << text;
    }
}

TEST(BottleText, ReadsAsManyLinesAsAMessageNeeds) {
    // A backslash at the end of a line, an open parenthesis and an open quote each draw in the
    // next line. The empty line is a message without elements, but the last one ends inside a
    // parenthesis, so reading it fails.
    impl::MemoryReader reader("a \\\r\nb\r\n(c\nd) \"e\nf\"\n\nlast (open\n", true);
    Bottle bottle;
    for (const char* expected : {"a b", R"((c d) "e\nf")", ""}) {
        ASSERT_TRUE(bottle.read(reader));
        EXPECT_EQ(bottle.toString(), expected);
    }
    EXPECT_FALSE(bottle.read(reader));

    Bottle sent("1 (x)");
    EXPECT_EQ(bytesOf(sent, Form::text), "1 (x)\r\n");
}

TEST(Bottle, CopiesAreDeepAndExact) {
    Bottle source("(1e-9) b");
    const Bottle copy(source); // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
    const std::unique_ptr<Bottle> clone(source.clone());
    // Empties the inner list of the source only; a copy that shared it would lose its number. The
    // value 1e-9 also shows that copying does not go through text.
    source.get(0).asList()->clear();
    EXPECT_EQ(copy.get(0).asList()->get(0).asDouble(), 1e-9);
    EXPECT_EQ(clone->get(0).asList()->get(0).asDouble(), 1e-9);
}

TEST(Bottle, CopiesRangesAndItself) {
    const auto range = [](int first, int length) {
        Bottle bottle("a b c d");
        bottle.copy(bottle, first, length);
        return bottle.toString();
    };
    EXPECT_EQ(range(1, 2), "b c");
    // A negative length means up to the end. A range that starts before the list is clipped: from
    // -1, two places cover only the element at 0.
    EXPECT_EQ(range(2, -1), "c d");
    EXPECT_EQ(range(-1, 2), "a");
    // 3 + INT_MAX does not fit an int, so the end has to be limited without adding the two.
    EXPECT_EQ(range(3, INT_MAX), "d");
    EXPECT_EQ(range(4, 1), "");

    Bottle bottle("(x y) z");
    const Bottle& same = bottle;
    bottle = same;
    // Assigning the null bottle leaves the content alone, and adding the null value adds nothing.
    // Only append() changes the bottle, doubling it to "(x y) z (x y) z", of which tail() drops
    // the first element.
    bottle = Bottle::getNullBottle();
    bottle.append(bottle);
    bottle.add(Value::getNullValue());
    EXPECT_EQ(bottle.tail().toString(), "z (x y) z");
    // The source is part of what gets replaced, so its content has to be copied before the old
    // elements go.
    bottle = *bottle.get(0).asList();
    EXPECT_EQ(bottle.toString(), "x y");
}

TEST(Bottle, FindsKeysInListsAndInPlainPairs) {
    const Bottle bottle("(a 1) b 2 (c) (5 five) last");
    EXPECT_EQ(bottle.find("a").asInt(), 1);
    EXPECT_EQ(bottle.find("b").asInt(), 2);
    // The key is compared with the text of the integer 5.
    EXPECT_EQ(bottle.find("5").asString(), "five");
    // A list with nothing after its key, a last element with no successor and an absent key all
    // give the null value.
    for (const char* key : {"c", "last", "missing"}) {
        EXPECT_TRUE(bottle.find(key).isNull()) << key;
    }
    EXPECT_EQ(bottle.findGroup("a").toString(), "a 1");
    EXPECT_TRUE(bottle.check("c"));
    // check() looks only for a list that starts with the key, whereas find() also accepts a plain
    // key followed by its value.
    EXPECT_FALSE(bottle.check("b"));
}

} // namespace
} // namespace vorn::os
