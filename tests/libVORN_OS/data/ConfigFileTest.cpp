#include <vorn/os/Property.h>

#include "support/Capture.h"
#include "support/TempFolder.h"

#include <vorn/os/ResourceFinder.h>

#include <gmock/gmock.h>

#include <cstdlib>

namespace vorn::os {
namespace {

using namespace test;
using testing::HasSubstr;

TEST(ConfigText, HasSectionsCommentsAndVariables) {
    setenv("FOLDER", R"(c:\new)", 1);
    const std::pair<const char*, const char*> cases[] = {
        {"port 1\r\nport = 2\n\n// nothing\n# x", R"(("#" x) (port 2))"},
        {R"(url "a//b\"//" // why)", R"((url "a//b\"//"))"},
        {"long 1 \\\n 2\nlast \\", "(last) (long 1 2)"},
        {"[a]\nx = 1\n[b]\ny 2\n[a]\nz 3\n[empty]", "(a (x 1) (z 3)) (b (y 2)) (empty)"},
        {"[list first]\nx 1\n[list second]", "(first (x 1)) (list first second) (second)"},
        {"[a]\nx 1\n[a b]", "(a (x 1) b) (b)"},
        {"[a b c]\nx 1\n[]\ny 2\n[broken", R"(("a b c" (x 1)) (y 2))"},
        {"X x\nv ${X}y $(X)y $Xy $X$X $ \\$X", R"((X x) (v xy xy xx "$X"))"},
        {"FOLDER no\ngiven no\nv $FOLDER $given $__VORN__", R"((FOLDER no) (given no) (v "c:\\new" yes 1))"},
    };
    for (const auto& [text, expected] : cases) {
        Property config;
        EXPECT_TRUE(config.fromConfig(text, Bottle("(given yes)")));
        EXPECT_EQ(config.toString(), expected);
    }
}

TEST(ConfigText, RefusesVariablesThatExplode) {
    std::string text = "a xxxxxxxx\n";
    for (int i = 0; i < 12; ++i) {
        text += "a $a$a$a$a$a$a$a$a$a$a\n";
    }
    EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(Property().fromConfig(text)); }), HasSubstr("too long"));
}

TEST(ConfigFile, IncludesFilesFromTheSearchPathAndFromBesideItself) {
    const TempFolder folder;
    folder.write("conf/sub/main.ini", "[arm]\naxes 2\nname old\n[include top.ini]\n[include missing.ini]\n"
                                      "[include arm arm.ini]\nafter $top\n");
    folder.write("conf/sub/top.ini", "top 1");
    folder.write("conf/arm.ini", "name new");
    Property env;
    env.put("CONFIG_PATH", folder.path("nowhere") + ";" + folder.path("conf"));

    Property config;
    config.put("stale", "x");
    EXPECT_EQ(stderrOf([&] { EXPECT_TRUE(config.fromConfigFile("sub/main.ini", env)); }),
              "vorn: cannot read from missing.ini\n");
    EXPECT_EQ(config.toString(), "(after 1) (arm (axes 2) (name new)) (top 1)");
}

TEST(ConfigFile, SaysWhatItCannotReadAndLeavesThePropertyAlone) {
    const TempFolder folder;
    const std::string longest = "k " + std::string(997, 'v');
    Property config;
    ASSERT_TRUE(config.fromConfigFile(folder.write("fits.ini", longest + "\r\n")));

    for (const std::string& path : {folder.path("none.ini"), folder.path(), folder.write("long.ini", longest + "v")}) {
        EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(config.fromConfigFile(path)); }), HasSubstr(path));
        EXPECT_TRUE(config.check("k"));
    }
    EXPECT_FALSE(config.fromConfigFile(folder.write("outer.ini", "[include long.ini]")));
}

TEST(ConfigFile, SurvivesIncludingItself) {
    const TempFolder folder;
    folder.write("b.ini", "b 2\n[include ./a.ini]\n[include inner b.ini]");
    Property config;
    EXPECT_THAT(stderrOf([&] { config.fromConfigFile(folder.write("a.ini", "[include b.ini]\na 1")); }),
                HasSubstr("a.ini includes itself"));
    EXPECT_EQ(config.toString(), "(a 1) (b 2)");
}

class ResourceFinderTest : public testing::Test {
protected:
    /// Gives what was printed.
    std::string configure(const char* policy, std::vector<const char*> arguments, bool expected) {
        return stderrOf([&] {
            EXPECT_EQ(finder.configure(policy, static_cast<int>(arguments.size()), arguments.data(), false), expected);
        });
    }

    TempFolder root;
    ResourceFinder finder;
};

TEST_F(ResourceFinderTest, MergesItsSourcesAndSearchesInOrder) {
    setenv("ROBOT", root.path().c_str(), 1);
    root.write("ROBOT.ini", "style capability\ndefault_capability base ./local\nfrom sub/x.ini\na policy\nb policy");
    const std::string from = root.write("app/mine/sub/x.ini", "b file\nc file\nmodel m.txt");
    EXPECT_EQ(configure("ROBOT", {"--context", "mine", "--c", "line"}, true), "||| found " + from + "\n");
    EXPECT_EQ(finder.find("a").asString() + finder.find("b").asString() + finder.find("c").asString(),
              "policyfileline");

    for (const char* nearer : {"app/base/m.txt", "app/mine/m.txt", "app/mine/sub/m.txt"}) {
        const std::string path = root.write(nearer, "");
        EXPECT_EQ(finder.findFile("model"), path);
    }
    finder.setVerbose();
    EXPECT_THAT(stderrOf([&] { EXPECT_EQ(finder.findPath("n"), ""); }),
                testing::EndsWith("/app/base/n\n||| checking ./local/n\n||| did not find n\n"));
}

TEST_F(ResourceFinderTest, NeedsAPolicyOfTheRightStyle) {
    EXPECT_EQ(configure("", {}, false), "||| no policy found\n");
    EXPECT_THAT(configure("", {"--policy", "NO_SUCH", "--verbose"}, false),
                testing::AllOf(HasSubstr("||| environment variable NO_SUCH not set\n"),
                               testing::EndsWith("||| failed to load policy from /etc/NO_SUCH.ini\n")));
    root.write("OTHER.ini", "style other");
    EXPECT_THAT(configure("OTHER", {"--OTHER", root.path().c_str()}, false),
                testing::EndsWith("||| policy \"style\" can currently only be \"capability\"\n"));
}

} // namespace
} // namespace vorn::os
