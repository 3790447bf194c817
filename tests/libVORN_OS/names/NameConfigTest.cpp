#include <vorn/os/impl/NameConfig.h>

#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace vorn::os::impl {
namespace {

class NameConfigTest : public testing::Test {
protected:
    NameConfigTest() { setenv("VORN_CONF", folder.path().c_str(), 1); }

    test::TempFolder folder;
    NameConfig config;
};

TEST_F(NameConfigTest, TheFirstVariableThatIsSetNamesTheFolder) {
    setenv("HOME", "/home/x", 1);
    setenv("HOMEDRIVE", "C:", 1);
    setenv("HOMEPATH", R"(\Users\x)", 1);
    EXPECT_EQ(config.getConfigFileName(), folder.path("vorn.conf"));
    unsetenv("VORN_CONF");
    EXPECT_EQ(config.getConfigFileName(), R"(C:\Users\x\vorn\conf\vorn.conf)");
    unsetenv("HOMEPATH");
    EXPECT_EQ(config.getConfigFileName("other"), "/home/x/.vorn/conf/other");

    const auto withoutHome = [this] {
        unsetenv("HOME");
        std::filesystem::remove(folder.path());
        config.getConfigFileName();
    };
    EXPECT_EXIT(withoutHome(), testing::ExitedWithCode(1), "please set VORN_CONF or HOME or HOMEPATH");
}

TEST_F(NameConfigTest, EachNamespaceHasAFileOfItsOwn) {
    EXPECT_EQ(config.getNamespace(), "/root");
    folder.write("vorn_namespace.conf", "/lab/arm ignored");
    EXPECT_EQ(config.getNamespace(), "/root");
    EXPECT_EQ(config.getNamespace(true), "/lab/arm");
    EXPECT_EQ(config.getConfigFileName(), folder.path("_lab_arm.conf"));

    folder.write("vorn_namespace.conf", "42");
    EXPECT_EQ(config.getNamespace(true), "/root");
}

TEST_F(NameConfigTest, WritesTheAddressAndReadsItBack) {
    setenv("VORN_CONF", folder.path("new/deeper").c_str(), 1);
    config.setAddress({"192.168.0.1", 10000});
    ASSERT_TRUE(config.toFile());
    EXPECT_EQ(folder.read("new/deeper/vorn.conf"),
              "192.168.0.1 10000\n\n"
              "// start network description, don't forget to separate \"Node=\" and names with space\n"
              "[NETWORK_DESCRIPTION]\n[END]\n");

    NameConfig other;
    ASSERT_TRUE(other.fromFile());
    EXPECT_EQ(other.getAddress(), Address("192.168.0.1", 10000, "tcp"));

    ASSERT_TRUE(config.toFile(true));
    EXPECT_EQ(folder.read("new/deeper/vorn.conf"), "");
    EXPECT_FALSE(other.fromFile());
    EXPECT_TRUE(other.getAddress().isValid());

    folder.write("new/deeper/vorn.conf", "192.168.0.1\n");
    EXPECT_FALSE(other.fromFile());
    EXPECT_FALSE(other.getAddress().isValid());
}

TEST_F(NameConfigTest, MakesARelativeFolderAndReportsWhatCannotBeWritten) {
    const std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    EXPECT_TRUE(NameConfig::writeConfig("conf/file", "text"));
    // Without a "/", only the backslashes part the folders, and none of these exists.
    EXPECT_FALSE(NameConfig::writeConfig(R"(C:\Users\x\vorn\conf\vorn.conf)", "text"));
    EXPECT_FALSE(NameConfig::ensureDirectories(R"(dir\file)", 1));
    EXPECT_FALSE(NameConfig::ensureDirectories("file", 0));
    std::filesystem::current_path(start);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "only conf was made";
    EXPECT_EQ(NameConfig::readConfig(folder.path("conf/file")), "text\n");

    EXPECT_FALSE(NameConfig::writeConfig(folder.path("conf/file/below"), "text"));
    EXPECT_FALSE(NameConfig::writeConfig(folder.path("conf"), "text"));
    EXPECT_FALSE(NameConfig::writeConfig("/dev/full", "text"));
}

TEST_F(NameConfigTest, ReadingStopsAtAnEndlessLine) {
    const std::string longest(25599, 'x');
    EXPECT_EQ(NameConfig::readConfig(folder.write("file", longest + "\ny" + longest + "\nlast\n")), longest + '\n');
    EXPECT_EQ(NameConfig::readConfig(folder.path()), "");
}

// The test's own network has only a loopback interface, with ::1 where the system has IPv6.
TEST_F(NameConfigTest, KnowsTheMachinesIPv4Addresses) {
    EXPECT_EQ(NameConfig::getHostName(), "127.0.0.1");
    EXPECT_EQ(NameConfig::getInterfaceAddresses(), "127.0.0.1");
    EXPECT_TRUE(NameConfig::isLocalName("localhost"));
    EXPECT_FALSE(NameConfig::isLocalName("10.0.0.5"));

    ASSERT_EQ(std::system("ip address add 10.0.0.5/32 dev lo && ip address add 10.0.0.6/32 dev lo"), 0);
    EXPECT_EQ(NameConfig::getHostName(), "10.0.0.5");
    EXPECT_EQ(NameConfig::getInterfaceAddresses(), "127.0.0.1 10.0.0.5 10.0.0.6");
    EXPECT_TRUE(NameConfig::isLocalName("10.0.0.6"));
    ASSERT_EQ(std::system("ip address del 10.0.0.5/32 dev lo && ip address del 10.0.0.6/32 dev lo"), 0);
}

} // namespace
} // namespace vorn::os::impl
