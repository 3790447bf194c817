#include <vorn/os/impl/NameTable.h>
#include <vorn/os/impl/Text.h>

#include <gmock/gmock.h>

#include <map>
#include <random>

namespace vorn::os::impl {
namespace {

/// Registers the name, as the name server does: under the registered name of its address.
void registerIn(NameTable& table, const std::string& name, int port) {
    NameRecord& record = table[name];
    record.address = Address("host", port, "tcp", name);
}

/// The table holds what the model holds, and nothing else.
void expectSame(const NameTable& table, const std::map<std::string, int>& model, int names) {
    ASSERT_EQ(table.size(), model.size());
    for (int i = 0; i < names; ++i) {
        const std::string name = concat("/n", i);
        const NameRecord* record = table.find(name);
        const auto expected = model.find(name);
        if (expected == model.end()) {
            EXPECT_EQ(record, nullptr) << name;
        } else {
            ASSERT_NE(record, nullptr) << name;
            EXPECT_EQ(record->address.getPort(), expected->second) << name;
        }
    }
    std::map<std::string, int> listed;
    for (const NameTable::Entry& entry : table.getEntries()) {
        listed.emplace(entry.name, entry.record.address.getPort());
    }
    EXPECT_EQ(listed, model);
}

TEST(NameTable, FindsNothingInAnEmptyTable) {
    NameTable table;
    EXPECT_EQ(table.find("/a"), nullptr);
    EXPECT_EQ(table.extract("/a"), std::nullopt);
    EXPECT_EQ(table.find(""), nullptr);
}

TEST(NameTable, KeepsRecordsWithAndWithoutAnAddress) {
    NameTable table;
    table["/props"].properties["key"].add("value");
    registerIn(table, "/port", 7);
    registerIn(table, "", 8);

    ASSERT_NE(table.find("/props"), nullptr);
    EXPECT_FALSE(table.find("/props")->address.isValid());
    EXPECT_TRUE(table.find("/props")->hasPropertyValue("key", "value"));
    EXPECT_EQ(table.find("")->address.getPort(), 8);
    EXPECT_EQ(&table["/port"], table.find("/port"));

    const std::optional<NameRecord> taken = table.extract("/port");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->address.getPort(), 7);
    EXPECT_EQ(table.find("/port"), nullptr);
    EXPECT_EQ(table.extract("/port"), std::nullopt);
    EXPECT_NE(table.find("/props"), nullptr);
}

/// Many names in few slots collide; taking them out in any order has to leave the others findable, slots that wrap
/// round the end of the index included. Growth happens along the way.
TEST(NameTable, StaysConsistentThroughGrowthAndRemovalInAnyOrder) {
    for (const int names : {5, 12, 40, 700}) {
        SCOPED_TRACE(names);
        NameTable table;
        std::map<std::string, int> model;
        std::mt19937 random(names);
        for (int step = 0; step < names * 20; ++step) {
            const std::string name = concat("/n", random() % names);
            const int port = static_cast<int>(step);
            switch (random() % 3) {
            case 0:
            case 1:
                registerIn(table, name, port);
                model[name] = port;
                break;
            default: EXPECT_EQ(table.extract(name).has_value(), model.erase(name) == 1) << name;
            }
            if (step % names == 0) {
                expectSame(table, model, names);
            }
        }
        expectSame(table, model, names);
        while (!model.empty()) {
            const std::string name = model.begin()->first;
            ASSERT_TRUE(table.extract(name));
            model.erase(model.begin());
        }
        expectSame(table, model, names);
    }
}

} // namespace
} // namespace vorn::os::impl
