#include "gui/ReplyWatch.h"

#include "downloader/Protocol.h"

#include <gmock/gmock.h>

#include <functional>
#include <vector>

namespace vorn::wendle {
namespace {

/// The requests of one step, in the order in which the window asks them.
const std::vector<std::uint8_t> kStep{GET_EEPROM_SAVED_CMD,     GET_OFFSET_CMD,       GET_CHANNEL_VALUE_CMD,
                                      GET_MATRIX_ELEMENT_CMD,   GET_MATRIX_GAIN_CMD,  GET_FULL_SCALE_CMD,
                                      GET_CALIBRATION_BIAS_CMD, GET_CURRENT_BIAS_CMD, GET_OFFSET_CMD};

/// What one step asked, and how many of its requests went unanswered.
struct Step {
    std::vector<std::uint8_t> asked;
    int waits = 0;
};

/// Runs a step as the window does: what is due now in order, and then what went unanswered before.
Step runStep(ReplyWatch& watch, const std::function<bool(std::uint8_t)>& answers) {
    Step step;
    watch.beginStep();
    std::vector<bool> asked(kStep.size());
    const auto ask = [&](std::size_t i) {
        asked[i] = true;
        step.asked.push_back(kStep[i]);
        const bool answered = answers(kStep[i]);
        step.waits += answered ? 0 : 1;
        watch.record(kStep[i], answered);
    };
    for (std::size_t i = 0; i < kStep.size(); ++i) {
        if (watch.turnOf(kStep[i]) == ReplyWatch::Turn::NOW) {
            ask(i);
        }
    }
    for (std::size_t i = 0; i < kStep.size(); ++i) {
        if (!asked[i] && watch.turnOf(kStep[i]) != ReplyWatch::Turn::SKIP) {
            ask(i);
        }
    }
    return step;
}

TEST(ReplyWatch, ABoardThatAnswersIsAskedEverythingInOrder) {
    ReplyWatch watch;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runStep(watch, [](std::uint8_t) { return true; }).asked, kStep);
    }
    EXPECT_EQ(watch.status(), "");
}

TEST(ReplyWatch, ACommandTheBoardLacksIsAskedLastAndSeldomWhileTheRestGoesOn) {
    ReplyWatch watch;
    const auto lacksCurrentBias = [](std::uint8_t command) { return command != GET_CURRENT_BIAS_CMD; };
    const Step first = runStep(watch, lacksCurrentBias);
    EXPECT_EQ(first.asked.back(), GET_CURRENT_BIAS_CMD) << "the step ends at the request that went unanswered";
    EXPECT_EQ(first.waits, 1);
    EXPECT_EQ(watch.status(), "The board does not send its current biases.");

    std::vector<std::uint8_t> withoutIt = kStep;
    std::erase(withoutIt, GET_CURRENT_BIAS_CMD);
    int retries = 0;
    for (int i = 1; i <= 3 * ReplyWatch::kRetrySteps; ++i) {
        const Step step = runStep(watch, lacksCurrentBias);
        EXPECT_LE(step.waits, 1);
        const bool retried = step.asked.size() > withoutIt.size();
        retries += retried ? 1 : 0;
        EXPECT_EQ(std::vector(step.asked.begin(), step.asked.begin() + std::ssize(withoutIt)), withoutIt) << i;
        if (retried) {
            EXPECT_EQ(step.asked.back(), GET_CURRENT_BIAS_CMD);
        }
    }
    EXPECT_EQ(retries, 3);

    // The board has been given what it lacked.
    for (int i = 0; i < ReplyWatch::kRetrySteps; ++i) {
        runStep(watch, [](std::uint8_t) { return true; });
    }
    EXPECT_EQ(watch.status(), "");
    EXPECT_EQ(runStep(watch, [](std::uint8_t) { return true; }).asked, kStep);
}

TEST(ReplyWatch, ASilentBoardCostsOneWaitNowAndThenUntilItAnswersAgain) {
    ReplyWatch watch;
    bool silent = true;
    const auto board = [&silent](std::uint8_t) { return !silent; };
    int waits = 0;
    for (int i = 0; i < 6 * ReplyWatch::kRetrySteps; ++i) {
        const Step step = runStep(watch, board);
        EXPECT_LE(step.waits, 1) << i;
        waits += step.waits;
    }
    EXPECT_TRUE(watch.isSilent());
    EXPECT_EQ(watch.status(), "The board does not answer.");
    EXPECT_LE(waits, 2 + 6) << "two to find out, then one a retry";

    silent = false;
    std::vector<Step> steps;
    for (int i = 0; i < ReplyWatch::kRetrySteps && (steps.empty() || steps.back().asked.empty()); ++i) {
        steps.push_back(runStep(watch, board));
    }
    EXPECT_FALSE(watch.isSilent());
    EXPECT_EQ(watch.status(), "");
    EXPECT_THAT(steps.back().asked, testing::UnorderedElementsAreArray(kStep)) << "all of it comes back at once";
    EXPECT_EQ(runStep(watch, board).asked, kStep);
}

TEST(ReplyWatch, TwoLackingCommandsAreNotSilence) {
    // Each went unanswered in a step of its own, with answers before it.
    ReplyWatch watch;
    runStep(watch, [](std::uint8_t command) { return command != GET_FULL_SCALE_CMD; });
    runStep(watch,
            [](std::uint8_t command) { return command != GET_FULL_SCALE_CMD && command != GET_CURRENT_BIAS_CMD; });
    EXPECT_FALSE(watch.isSilent());
    EXPECT_EQ(watch.status(), "The board does not send its current biases, full scales.");
}

} // namespace
} // namespace vorn::wendle
