#include <vorn/os/Property.h>

#include "support/Wire.h"

#include <vorn/os/impl/Address.h>
#include <vorn/os/impl/Text.h>

#include <gmock/gmock.h>

namespace vorn::os {
namespace {

using namespace test;
using testing::ElementsAre;

Property fromArguments(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "--program");
    Property options;
    options.fromCommandLine(static_cast<int>(arguments.size()), arguments.data());
    return options;
}

TEST(Property, KeepsOneGroupPerKey) {
    Property options;
    options.fromString("(a 1) b (c) (d 1) (d 2 3) (gone 1)");
    options.fromString("(e 4)", false);
    options.put("a", "two words");
    options.put("e", options.find("e"));
    options.remove("gone");
    EXPECT_EQ(options.toString(), R"((a "two words") (c) (d 2 3) (e 4))");
    EXPECT_TRUE(options.check("c"));
    EXPECT_TRUE(options.find("c").isNull());
    EXPECT_TRUE(options.findGroup("b").isNull());
}

TEST(Property, ReadsACommandLine) {
    EXPECT_EQ(fromArguments({"x", "--a", "--b", "1", "--b", "2", "", "(3 4)", "--", "y"}).toString(),
              "(a) (b 2 (3 4))");
    for (const char* text : {R"(C:\temp)", R"(C:\my folder\new)", "two words", "smile :)", "5\""}) {
        EXPECT_EQ(fromArguments({"--key", text}).find("key").asString(), text);
    }
}

TEST(Property, ReadsAQueryString) {
    const std::pair<const char*, const char*> cases[] = {
        {"/page?name=my%20port&x=&go=1", R"((go "1") (name "my port"))"},
        {"a=1&a=b+c%2b%3D", R"((a "b c+="))"},
        {"=5&b", ""},
    };
    for (const auto& [query, expected] : cases) {
        Property options;
        options.fromQueryString(query);
        EXPECT_EQ(options.toString(), expected);
    }
}

TEST(Property, KeepsDoublesExactOnEveryRoad) {
    Property options = fromArguments({"--gain", "1e-9"});
    Property converted;
    converted.fromSearchable(Property(options));
    Property received;
    ASSERT_TRUE(readFrom(bytesOf(converted), received));
    ASSERT_TRUE(received.fromConfig("again $gain\nsmall 3e-12", Property(), false));
    EXPECT_EQ(received.check("gain", Value(0)).asDouble(), 1e-9);
    EXPECT_EQ(received.find("again").asDouble(), 1e-9);
    EXPECT_EQ(received.find("small").asDouble(), 3e-12);
}

class Recorder : public SearchMonitor {
public:
    void report(const SearchReport& report, std::string_view context) override {
        lines.push_back(impl::concat(context, ' ', report.key, '=', report.value, report.isFound ? " found" : "",
                                     report.isGroup ? " group" : "", report.isComment ? " comment" : "",
                                     report.isDefault ? " default" : ""));
    }
    std::vector<std::string> take() { return std::exchange(lines, {}); }

private:
    std::vector<std::string> lines;
};

TEST(SearchMonitor, HearsOfEveryLookupAlsoInGroups) {
    Recorder monitor;
    Property options;
    options.fromString("(rate 5) (arm (axes 4)) (pair 1)");
    options.setMonitor(&monitor, "top");

    EXPECT_EQ(options.check("rate", Value(9), "hertz").asInt(), 5);
    EXPECT_THAT(monitor.take(), ElementsAre("top rate=hertz comment", "top rate=9 default", "top rate=5 found"));

    Value* result = nullptr;
    EXPECT_FALSE(options.check("none", result));
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(options.check("rate", "why"));
    EXPECT_THAT(monitor.take(), ElementsAre("top none=", "top rate=why comment", "top rate= found"));

    const Bottle& arm = options.findGroup("arm");
    EXPECT_TRUE(arm.check("axes", result));
    EXPECT_EQ(result->asInt(), 4);
    arm.find("none");
    EXPECT_THAT(monitor.take(), ElementsAre("top arm=arm (axes 4) found group", "top.arm axes=4 found",
                                            "top.arm none=", "top.arm none="));

    options.findGroup("pair").find("pair");
    EXPECT_THAT(monitor.take(), ElementsAre(testing::_, "top.pair pair=1 found", "top.pair pair=1 found"));

    Property(options).findGroup("arm").find("axes");
    EXPECT_THAT(monitor.take(), ElementsAre()) << "a copy is not monitored";
}

TEST(Contact, ComesFromOptionsAndConvertsToAnAddress) {
    const Contact empty = Contact::byConfig(Property());
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getCarrier(), "tcp");

    const Contact contact = Contact::byConfig(Bottle("(name /p) (ip h) (port_number 5) (carrier udp)"));
    const impl::Address address("h", 5, "udp", "/p");
    EXPECT_EQ(impl::Address::fromContact(contact), address);
    EXPECT_EQ(address.toString(), "udp://h:5");
    EXPECT_EQ(address.toContact().toString(), "udp://p");
    EXPECT_EQ(Contact::byName("/x").toString(), "/x");
    EXPECT_EQ(impl::Address().addRegName("/x").toContact().getName(), "");
}

} // namespace
} // namespace vorn::os
