#include <vorn/os/Value.h>

#include "support/Wire.h"

#include <vorn/os/Bottle.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace vorn::os {
namespace {

using namespace test;

TEST(Value, ConvertsBetweenKindsOnlyWhereThatMeansSomething) {
    const struct {
        const char* text;
        int code;
        int asInt;
        int asVocab;
        double asDouble;
        const char* asString;
    } cases[] = {
        {"7", CODE_INT, 7, 7, 7, ""},           {"[a]", CODE_VOCAB, 97, 97, 97, ""},
        {"-2.7", CODE_DOUBLE, -2, 0, -2.7, ""}, {"1e99", CODE_DOUBLE, INT_MAX, 0, 1e99, ""},
        {"a", CODE_STRING, 0, 97, 0, "a"},      {"two words", CODE_STRING, 0, Vocab::encode("two "), 0, "two words"},
        {"{1 2}", CODE_BLOB, 0, 0, 0, ""},      {"(1 2)", CODE_LIST + CODE_INT, 0, 0, 0, ""},
        {"((1) (2))", CODE_LIST, 0, 0, 0, ""},  {"", CODE_NULL, 0, 0, 0, ""},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.text);
        const std::unique_ptr<Value> value(Value::makeValue(expected.text));
        EXPECT_EQ(value->getCode(), expected.code);
        EXPECT_EQ(value->isNull(), expected.code == CODE_NULL);
        EXPECT_EQ(value->asInt(), expected.asInt);
        EXPECT_EQ(value->asVocab(), expected.asVocab);
        EXPECT_EQ(value->asDouble(), expected.asDouble);
        EXPECT_EQ(value->asString(), expected.asString);
        EXPECT_EQ(value->asList() != nullptr, expected.code >= CODE_LIST);
        EXPECT_EQ(value->asBlobLength(), expected.code == CODE_BLOB ? 2U : 0U);
    }
    EXPECT_EQ(Value(std::nan("")).asInt(), 0);
    EXPECT_EQ(Value().getCode(), CODE_LIST);
}

TEST(Value, IsEqualByText) {
    EXPECT_EQ(Value(1), Value("1"));
    EXPECT_EQ(Value("get", true), Value("get"));
    EXPECT_NE(Value(1), Value(1.0));
}

TEST(Value, TravelsWithoutItsTypeCode) {
    const Bottle values(R"(5 [get] 1e-9 "a b" {0 1} (1 x))");
    for (int i = 0; i < values.size(); ++i) {
        const std::unique_ptr<Value> received(values.get(i).create());
        const std::string bytes = bytesOf(values.get(i));
        ASSERT_TRUE(readFrom(bytes, *received));
        EXPECT_EQ(bytesOf(*received), bytes);
        EXPECT_FALSE(readFrom(bytes.substr(0, bytes.size() - 1), *received));
    }
    EXPECT_EQ(bytesOf(values.get(3)), hex("04 00 00 00 61 20 62 00"));
}

TEST(Value, CanBeAssignedOneOfItsOwnElements) {
    const Bottle outer("((1 2) x)");
    Value& list = outer.get(0);
    list = list.asList()->get(0);
    EXPECT_EQ(outer.toString(), "(1 2)");
}

TEST(Null, AnswersStayNullWhateverIsDoneToThem) {
    struct Deaf : SearchMonitor {
        void report(const SearchReport& /*report*/, std::string_view /*context*/) override {}
    } monitor;

    Value& value = Bottle().get(0);
    value = Value(3);
    value.setMonitor(&monitor);
    EXPECT_FALSE(readFrom(ints({3}), value));
    Bottle().add(&value);
    EXPECT_TRUE(value.isNull());
    EXPECT_EQ(value.getCode(), CODE_NULL);
    EXPECT_EQ(value.getMonitor(), nullptr);

    Bottle& group = Bottle().findGroup("missing");
    const Bottle other("4 5");
    group = other;
    group = Bottle("6");
    group.addInt(1);
    group.addList().addString("x");
    group.append(other);
    group.copy(other);
    group.setNested(true);
    group.setMonitor(&monitor);
    EXPECT_FALSE(group.fromString("2"));
    EXPECT_FALSE(group.fromBinary(ints({257, 1, 3})));
    EXPECT_TRUE(group.isNull());
    EXPECT_EQ(bytesOf(group), ints({256, 0}));
    EXPECT_EQ(group.getMonitor(), nullptr);
}

} // namespace
} // namespace vorn::os
