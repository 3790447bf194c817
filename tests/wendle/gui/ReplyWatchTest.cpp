/*
 * Plays simulated boards against a ReplyWatch and checks which requests it lets through, in which
 * order, and what it reports about missing answers. The helper runStep drives the watch as a
 * caller has to: beginStep with the kinds, then next and record in turn until next yields nothing.
 * What the watch learns is carried from one step to the next, so each test keeps a single watch
 * for a board and changes that board's behaviour between steps. Expected counts are given in
 * multiples of kRetrySteps, the spacing of the retries.
 */
#include "gui/ReplyWatch.h"

#include "downloader/Protocol.h"

#include <gmock/gmock.h>

#include <functional>
#include <set>
#include <vector>

namespace vorn::wendle {
namespace {

/// The requests of one step, in the order in which the window asks them.
const std::vector<std::uint8_t> kStep{GET_EEPROM_SAVED_CMD,     GET_OFFSET_CMD,       GET_CHANNEL_VALUE_CMD,
                                      GET_MATRIX_ELEMENT_CMD,   GET_MATRIX_GAIN_CMD,  GET_FULL_SCALE_CMD,
                                      GET_CALIBRATION_BIAS_CMD, GET_CURRENT_BIAS_CMD, GET_OFFSET_CMD};

/// What one step asked, and how many of its requests went unanswered.
struct Step {
    // Holds the order in which the watch let the requests through, which can differ from the order
    // of kStep once a kind has gone unanswered.
    std::vector<std::uint8_t> asked;
    int waits = 0;
};

/// Runs a step as the window does: the serial comes first when the window opens, and last while it goes unanswered.
Step runStep(ReplyWatch& watch, const std::function<bool(std::uint8_t)>& answers, bool opening = false) {
    // A copy, because the serial is added for some steps and the shared list has to stay as it is.
    std::vector<std::uint8_t> kinds = kStep;
    if (opening) {
        kinds.insert(kinds.begin(), GET_SERIAL_CMD);
    } else if (watch.isLost(GET_SERIAL_CMD)) {
        kinds.push_back(GET_SERIAL_CMD);
    }
    Step step;
    watch.beginStep(kinds);
    // One flag for each position, not for each kind: GET_OFFSET_CMD stands in kStep twice, and
    // both requests have to be tracked separately.
    std::vector<bool> asked(kinds.size());
    while (const std::optional<std::size_t> i = watch.next(kinds, asked)) {
        // Marked before the next call of next(), which is told through these flags which positions
        // are already done.
        asked[*i] = true;
        step.asked.push_back(kinds[*i]);
        const bool answered = answers(kinds[*i]);
        step.waits += answered ? 0 : 1;
        // The outcome has to be recorded before next() is called again, since an unanswered
        // request ends the step.
        watch.record(kinds[*i], answered);
    }
    return step;
}

/// A board that answers all but what it lacks, and nothing while it is silent.
struct Board {
    std::set<std::uint8_t> lacking;
    bool silent = false;

    // Silence outweighs the set: a silent board answers nothing, even kinds it does not lack.
    // Being const, the call also works on a const Board.
    bool operator()(std::uint8_t command) const { return !silent && !lacking.contains(command); }
};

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
    // The current bias is the eighth of nine requests, so this step asks eight and never reaches
    // the second offset request.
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
        // Without the lacking kind a step has eight requests, so a ninth can only be the retry.
        const bool retried = step.asked.size() > withoutIt.size();
        retries += retried ? 1 : 0;
        // Compares just the first eight requests, so the check holds for plain steps and for those
        // with a retry at the end.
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
    // Captures the flag by reference, so that clearing it further down makes this same board
    // answer.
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
    // Stops at the first step that asks anything, as steps between probes ask nothing. The empty()
    // test has to come first, because back() needs an element.
    for (int i = 0; i < ReplyWatch::kRetrySteps && (steps.empty() || steps.back().asked.empty()); ++i) {
        steps.push_back(runStep(watch, board));
    }
    EXPECT_FALSE(watch.isSilent());
    EXPECT_EQ(watch.status(), "");
    // The probe goes first in this step, so the order may differ from kStep, but both offset
    // requests must be there. The next step is back in order.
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
    // The names follow neither the order in which the kinds were lost nor that of kStep, where
    // full scales come first.
    EXPECT_EQ(watch.status(), "The board does not send its current biases, full scales.");
}

TEST(ReplyWatch, ABoardThatLacksACommandIsFoundSilentAndBackByWhatItAnswers) {
    // It lacks the EEPROM state, the first request of every step.
    ReplyWatch watch;
    Board board{{GET_EEPROM_SAVED_CMD}};
    // The serial is asked first and answered here, so the missing EEPROM state comes after an
    // answer. std::ref spares a copy of the board for each step.
    runStep(watch, std::ref(board), true);
    for (int i = 0; i < 2 * ReplyWatch::kRetrySteps; ++i) {
        runStep(watch, std::ref(board));
    }
    EXPECT_EQ(watch.status(), "The board does not send its EEPROM state.");
    EXPECT_TRUE(watch.lacks(GET_EEPROM_SAVED_CMD));

    board.silent = true;
    // One unanswered request is enough here, because it is of a kind this board has answered
    // before.
    const Step first = runStep(watch, std::ref(board));
    ASSERT_EQ(first.waits, 1);
    EXPECT_EQ(watch.status(), "The board does not answer.") << "silence is named before what went unanswered";
    int waits = 0;
    for (int i = 0; i < 4 * ReplyWatch::kRetrySteps; ++i) {
        const Step step = runStep(watch, std::ref(board));
        waits += step.waits;
        for (const std::uint8_t asked : step.asked) {
            EXPECT_NE(asked, GET_EEPROM_SAVED_CMD) << "a silent board is probed with what it used to answer";
        }
    }
    EXPECT_TRUE(watch.isSilent());
    // One wait for each of the four rounds of retries, with one to spare.
    EXPECT_LE(waits, 1 + 4);

    board.silent = false;
    int steps = 0;
    // The bound lets the count reach kRetrySteps + 1, so a late return fails the check below
    // instead of looping for ever.
    while (watch.isSilent() && steps <= ReplyWatch::kRetrySteps) {
        runStep(watch, std::ref(board));
        ++steps;
    }
    EXPECT_LE(steps, ReplyWatch::kRetrySteps) << "back at the next probe";
    EXPECT_EQ(watch.status(), "The board does not send its EEPROM state.");
    std::vector<std::uint8_t> withoutIt = kStep;
    std::erase(withoutIt, GET_EEPROM_SAVED_CMD);
    const Step next = runStep(watch, std::ref(board));
    EXPECT_EQ(std::vector(next.asked.begin(), next.asked.begin() + std::ssize(withoutIt)), withoutIt);
}

TEST(ReplyWatch, WhatABoardHasNeverAnsweredIsNoSignOfSilence) {
    struct Case {
        const char* name;
        std::set<std::uint8_t> lacking;
        // Only the list within the message: "full scales" stands for "The board does not send its
        // full scales."
        std::string status;
    };
    const Case cases[] = {
        {"serial and EEPROM state", {GET_SERIAL_CMD, GET_EEPROM_SAVED_CMD}, "serial, EEPROM state"},
        {"full scales", {GET_FULL_SCALE_CMD}, "full scales"},
    };
    for (const Case& c : cases) {
        ReplyWatch watch;
        const Board board{c.lacking};
        runStep(watch, board, true);
        // The opening step counts as the first.
        int steps = 1;
        // In the first case the opening step ends at the serial and the next at the EEPROM state,
        // two steps without any answer. Silence is therefore judged only once the status has
        // settled.
        while (watch.status() != "The board does not send its " + c.status + "." &&
               steps < 3 * ReplyWatch::kRetrySteps) {
            runStep(watch, board);
            ++steps;
        }
        EXPECT_FALSE(watch.isSilent()) << c.name;
        EXPECT_LE(steps, ReplyWatch::kRetrySteps + 2) << c.name;
        for (const std::uint8_t command : c.lacking) {
            EXPECT_TRUE(watch.lacks(command)) << c.name;
        }
        EXPECT_FALSE(watch.lacks(GET_OFFSET_CMD)) << c.name;
        for (int i = 0; i < 2 * ReplyWatch::kRetrySteps; ++i) {
            const Step step = runStep(watch, board);
            EXPECT_LE(step.waits, 1) << c.name;
            for (const std::uint8_t command : kStep) {
                // Kinds the board has must stay marked as answered in every step, including those
                // that end with a failed retry.
                EXPECT_TRUE(c.lacking.contains(command) || watch.wasAnswered(command)) << c.name << " " << i;
            }
        }
    }
}

TEST(ReplyWatch, ABoardThatStopsAnsweringOneKindIsNeverCalledSilentForIt) {
    // It answered its current biases once; its going unanswered then, and at each retry, comes after other answers.
    ReplyWatch watch;
    Board board;
    // A complete step first, so that the current biases count as answered before they stop.
    runStep(watch, std::ref(board), true);
    board.lacking = {GET_CURRENT_BIAS_CMD};
    int retries = 0;
    for (int i = 0; i < 3 * ReplyWatch::kRetrySteps; ++i) {
        const Step step = runStep(watch, std::ref(board));
        EXPECT_LE(step.waits, 1) << i;
        // With at most one wait a step, the sum counts the steps with a miss, including the first
        // miss at i = 0.
        retries += step.waits;
        EXPECT_FALSE(watch.isSilent()) << i;
        EXPECT_EQ(watch.status(), "The board does not send its current biases.") << i;
        EXPECT_TRUE(watch.wasAnswered(GET_EEPROM_SAVED_CMD)) << i;
    }
    EXPECT_GE(retries, 3);

    // Silence is still found, whichever kind goes unanswered first.
    board.silent = true;
    // Allows up to three steps, since a step may ask nothing or lose a kind that does not settle
    // the matter.
    for (int i = 0; i < 3 && !watch.isSilent(); ++i) {
        runStep(watch, std::ref(board));
    }
    EXPECT_TRUE(watch.isSilent());
    EXPECT_EQ(watch.status(), "The board does not answer.");
}

TEST(ReplyWatch, ABoardSilentFromTheStartIsSilentAndProbedInTurn) {
    ReplyWatch watch;
    // Lacks nothing but is silent, so no kind is ever answered.
    Board board{{}, true};
    runStep(watch, std::ref(board), true);
    EXPECT_EQ(watch.status(), "The board does not answer.");
    std::set<std::uint8_t> probes;
    for (int i = 0; i < 8 * ReplyWatch::kRetrySteps; ++i) {
        const Step step = runStep(watch, std::ref(board));
        EXPECT_LE(step.waits, 1);
        // The set keeps distinct kinds: eight from kStep and the serial, so nine at most, of which
        // eight rounds must reach five.
        probes.insert(step.asked.begin(), step.asked.end());
        EXPECT_EQ(watch.status(), "The board does not answer.");
    }
    EXPECT_GE(probes.size(), 5U) << "what it never answered is tried in turn";
    EXPECT_FALSE(watch.lacks(GET_OFFSET_CMD)) << "nothing is taken to be lacking while nothing is answered";
}

} // namespace
} // namespace vorn::wendle
