// The adaptors over a driver of their own. The motor-board driver's tests take every operation through them.

#include <vorn/dev/ImplementControlLimits.h>
#include <vorn/dev/ImplementOpenLoopControl.h>

#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <latch>
#include <thread>

namespace vorn::dev {
namespace {

using testing::ElementsAre;

class Limits : public IControlLimitsRaw, public ImplementControlLimits<Limits> {
public:
    Limits() : ImplementControlLimits(this) {}

    bool setLimitsRaw(int axis, double min, double max) override {
        held = {static_cast<double>(axis), min, max};
        return true;
    }
    bool getLimitsRaw(int /*axis*/, double* min, double* max) override {
        *min = held[1];
        *max = held[2];
        return true;
    }

    std::array<double, 3> held{};
};

constexpr int kAxisMap[] = {1, 0};
constexpr double kFactors[] = {10, -20};
constexpr double kZeros[] = {5, 0};

TEST(Adaptor, WorksOnlyWhileInitialisedAndKeepsItsFirstMap) {
    Limits driver;
    EXPECT_FALSE(driver.setLimits(0, 1, 2));
    for (const std::array<int, 2> noPermutation : {std::array{0, 0}, {0, 2}, {-1, 0}}) {
        EXPECT_FALSE(driver.initialize(2, noPermutation.data(), kFactors, kZeros));
    }
    ASSERT_TRUE(driver.initialize(2, kAxisMap, kFactors, kZeros));
    EXPECT_FALSE(driver.initialize(2, std::array{0, 1}.data(), kFactors, kZeros));
    EXPECT_TRUE(driver.setLimits(0, 1, 2));
    EXPECT_FALSE(driver.setLimits(2, 3, 4));
    EXPECT_FALSE(driver.setLimits(-1, 3, 4));
    EXPECT_TRUE(driver.uninitialize());
    EXPECT_FALSE(driver.setLimits(0, 3, 4));
    EXPECT_THAT(driver.held, ElementsAre(1, 60, 70));
}

TEST(Adaptor, LimitsChangePlacesOnlyWhenTheEncoderTurnsThemRound) {
    Limits driver;
    driver.initialize(2, kAxisMap, kFactors, kZeros);
    const struct {
        int joint;
        double min, max, rawMin, rawMax;
    } cases[] = {{0, -1, 2, 40, 70}, {1, -1, 2, -40, 20}, {0, 2, -1, 70, 40}};
    for (const auto& row : cases) {
        driver.setLimits(row.joint, row.min, row.max);
        EXPECT_THAT(driver.held, ElementsAre(kAxisMap[row.joint], row.rawMin, row.rawMax));
        double min = 0;
        double max = 0;
        driver.getLimits(row.joint, &min, &max);
        EXPECT_THAT((std::array{min, max}), ElementsAre(row.min, row.max));
    }
}

/// Holds two array calls inside the driver at the same time.
class Meeting : public IOpenLoopControlRaw {
public:
    bool getOutputsRaw(double* values) override {
        values[0] = values[1] = ++calls;
        bothWritten.arrive_and_wait();
        return true;
    }
    bool setOutputRaw(int, double) override { return false; }
    bool setOutputsRaw(const double*) override { return false; }
    bool getOutputRaw(int, double*) override { return false; }
    bool setOpenLoopModeRaw(int) override { return false; }

private:
    std::atomic<int> calls = 0;
    std::latch bothWritten{2};
};

TEST(Adaptor, ConcurrentArrayCallsKeepTheirOwnValues) {
    Meeting driver;
    ImplementOpenLoopControl adaptor(&driver);
    adaptor.initialize(2, kAxisMap);
    std::array<double, 2> mine{};
    std::array<double, 2> theirs{};
    std::thread other([&] { adaptor.getOutputs(theirs.data()); });
    adaptor.getOutputs(mine.data());
    other.join();
    EXPECT_THAT((std::array{mine, theirs}), testing::UnorderedElementsAre(ElementsAre(1, 1), ElementsAre(2, 2)));
}

} // namespace
} // namespace vorn::dev
