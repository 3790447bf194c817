#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

/// Every test program starts itself again under scripts/isolated, so that no way of running it reaches a real network.
int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    const bool onlyListing =
        std::ranges::any_of(arguments, [](std::string_view word) { return word == "--gtest_list_tests"; });
    if (!onlyListing && std::getenv("VORN_ISOLATED") == nullptr) {
        std::string script = VORN_ISOLATION_SCRIPT;
        arguments.insert(arguments.begin(), script.data());
        arguments.push_back(nullptr);
        execv(script.c_str(), arguments.data());
        std::perror(script.c_str());
        return 1;
    }
    testing::InitGoogleMock(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
