/*
 * Tests the text form of a calibration and the texts shown while calibrating. A calibration file
 * has 56 lines: the serial, 6 offsets, 36 matrix elements, the gain, 6 biases and 6 full scales,
 * in that order. sample builds one such file, and the tests format it, damage single lines with
 * withLine or turn it into board values with valuesOf. The CalibrationView tests then deal with
 * values that may not have come from the board, which are shown as missing, counted as mismatches
 * or keep a file from being saved.
 */
#include "gui/CalibrationFile.h"
#include "gui/CalibrationView.h"

#include "downloader/Protocol.h"

#include <gmock/gmock.h>

namespace vorn::wendle {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The values include the ends of their ranges, such as 0 and 1023 for offsets and 65535 for biases
// and full scales, so a limit that is one too tight shows up.
CalibrationFile sample() {
    CalibrationFile file{
        "SN042", {0, 1, 512, 1000, 1022, 1023}, {{}, 3, {1500, 1500, 2000, 35, 35, 65535}}, {0, 7, 65535, 3, 4, 5}};
    for (int index = 0; index < kMatrixSize; ++index) {
        // Gives 36 different elements, from 0 to 35 * 0x731 = 0xFBB3, so that two elements in
        // exchanged places cannot go unnoticed.
        file.matrix.matrix[index] = index * 0x731 % 0x10000;
    }
    return file;
}

/// The file with one line replaced; lines count from 1.
std::string withLine(std::string text, int number, const std::string& line) {
    std::size_t start = 0;
    for (int i = 1; i < number; ++i) {
        start = text.find('\n', start) + 1;
    }
    // The line break itself stays, so the number of lines is unchanged even when the new line is
    // empty.
    return text.replace(start, text.find('\n', start) - start, line);
}

TEST(CalibrationFile, WritesAndReadsBackEveryValue) {
    const std::string text = formatCalibrationFile(sample());
    EXPECT_THAT(text, testing::StartsWith("SN042\n0\n1\n512\n1000\n1022\n1023\n0\n731\ne62\n"));
    const Parsed<CalibrationFile> parsed = parseCalibrationFile(text);
    ASSERT_TRUE(parsed.content) << parsed.error;
    // Formatting the result again compares all the fields at once, including those not checked one
    // by one.
    EXPECT_EQ(formatCalibrationFile(*parsed.content), text);
    EXPECT_EQ(parsed.content->matrix.matrix, sample().matrix.matrix);
    EXPECT_EQ(parsed.content->matrix.fullScales, sample().matrix.fullScales);

    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_TRUE(parseCalibrationFile(crlf + "\r\n\n").content) << "CR LF and blank lines at the end";
    // A serial longer than seven characters is cut, not refused.
    EXPECT_EQ(parseCalibrationFile(withLine(text, 1, "SERIAL-NUMBER")).content->serial, "SERIAL-");
}

TEST(CalibrationFile, ASerialWithALineBreakStillGivesAFileThatLoads) {
    CalibrationFile file = sample();
    file.serial = "S\nN\r4";
    const Parsed<CalibrationFile> parsed = parseCalibrationFile(formatCalibrationFile(file));
    ASSERT_TRUE(parsed.content) << parsed.error;
    // Each break character became a blank. Kept as they were, they would have split the serial
    // over several lines and shifted all the values after it.
    EXPECT_EQ(parsed.content->serial, "S N 4");
    EXPECT_EQ(parsed.content->offsets, file.offsets);
}

TEST(CalibrationFile, RefusesAWholeFileForOneWrongLine) {
    const std::string text = formatCalibrationFile(sample());
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {text.substr(0, text.size() - 6), "ERR: The calibration file has 55 lines instead of 56"},
        {text + "1\n", "ERR: The calibration file has 57 lines instead of 56"},
        {"", "ERR: The calibration file has 0 lines instead of 56"},
        {withLine(text, 2, "1024"), "ERR: Line 2 of the calibration file is \"1024\", not a decimal number from 0 to "
                                    "1023"},
        {withLine(text, 3, "-1"), "ERR: Line 3 of the calibration file is \"-1\""},
        {withLine(text, 8, "12345"), "ERR: Line 8 of the calibration file is \"12345\", not a hexadecimal number"},
        {withLine(text, 9, "0x12"), "ERR: Line 9 "},
        {withLine(text, 43, ""), "ERR: Line 43 "},
        {withLine(text, 44, "256"),
         "ERR: Line 44 of the calibration file is \"256\", not a decimal number from 0 to 255"},
        {withLine(text, 50, "65536"), "ERR: Line 50 "},
        {withLine(text, 56, "12 3"), "ERR: Line 56 "},
        {withLine(text, 45, "\xFF"), "ERR: Line 45 of the calibration file is \"\xEF\xBF\xBD\""},
    };
    for (const auto& [wrong, error] : cases) {
        const Parsed<CalibrationFile> parsed = parseCalibrationFile(wrong);
        EXPECT_FALSE(parsed.content) << error;
        // Some rows give only the start of the message, enough to show which line is blamed.
        EXPECT_THAT(parsed.error, testing::StartsWith(error));
    }
}

TEST(CalibrationFile, AMatrixFileHoldsTheMatrixGainAndFullScales) {
    std::string lines;
    for (const int element : sample().matrix.matrix) {
        lines += matrixElementText(element) + "\n";
    }
    // The gain, then the six full scales: with the 36 elements that makes 43 lines, and there is
    // no serial, offset or bias.
    lines += "3\n1500\n1500\n2000\n35\n35\n65535\n";
    const Parsed<MatrixFile> parsed = parseMatrixFile(lines);
    ASSERT_TRUE(parsed.content) << parsed.error;
    EXPECT_EQ(parsed.content->matrix, sample().matrix.matrix);
    EXPECT_EQ(parsed.content->gain, 3);
    EXPECT_EQ(parsed.content->fullScales, sample().matrix.fullScales);
    // The number of lines is what tells the two kinds of file apart here.
    EXPECT_THAT(parseMatrixFile(formatCalibrationFile(sample())).error, HasSubstr("has 56 lines instead of 43"));
}

TEST(CalibrationFile, MatrixElementsAreSixteenBitHexadecimal) {
    EXPECT_EQ(parseMatrixElement("7fff"), 0x7FFF);
    EXPECT_EQ(parseMatrixElement("FFFF"), 0xFFFF);
    EXPECT_EQ(parseMatrixElement(" 0 "), 0);
    // "0ffff" would fit into 16 bits by its value but has five digits, and four is the limit.
    // Blanks around a number are accepted, as " 0 " shows.
    for (const char* wrong : {"", "10000", "0ffff", "x", "-1", "12g", "0x1"}) {
        EXPECT_EQ(parseMatrixElement(wrong), std::nullopt) << wrong;
    }
    EXPECT_EQ(matrixElementText(0xABC), "abc");
}

/// Every value of the file, as read from a board.
BoardValues valuesOf(const CalibrationFile& file) {
    // A new BoardValues starts with nothing read; copying fills in each value, and the tests below
    // reset single ones to act as replies that did not come.
    BoardValues values;
    values.serial = file.serial;
    std::ranges::copy(file.offsets, values.offsets.begin());
    std::ranges::copy(file.matrix.matrix, values.matrix.begin());
    values.gain = file.matrix.gain;
    std::ranges::copy(file.biases, values.calibrationBiases.begin());
    std::ranges::copy(file.matrix.fullScales, values.fullScales.begin());
    return values;
}

TEST(CalibrationView, ShowsForcesOrExtremes) {
    // A reading of 0x8000 is zero, and the force is the distance from it, divided by 32768, times
    // the full scale: 16384 / 32768 * 1000 is 500 N. The first three channels are in N, the other
    // three in N/m.
    const MaybeChannels readings{0x8000 + 16384, 0x8000 - 32768, 0x8000, 0x8000 + 3277, 0x8000, 0x8000 - 1};
    const MaybeChannels fullScales{1000, 1000, 2000, 10, 20, 32768};
    ChannelDisplay display = channelDisplay(readings, {}, fullScales, true);
    EXPECT_THAT(display.complaints, testing::IsEmpty());
    std::vector<std::string> forces;
    for (const ChannelTexts& texts : display.channels) {
        forces.push_back(texts.force);
    }
    EXPECT_THAT(forces, ElementsAre("+500.000 N", "-1000.000 N", "+0.000 N", "+1.000 N/m", "+0.000 N/m", "-1.000 N/m"));
    EXPECT_EQ(display.channels[0].reading, "16384");
    EXPECT_EQ(display.channels[0].spread, "---");

    Extremes extremes;
    extremes.take(readings, false);
    // Channel 0 now has seen 0xC000 and 0x9000, that is 49152 and 36864, a spread of 12288.
    // Extremes are shown as raw readings, while the reading itself is shown relative to 0x8000.
    extremes.take({0x9000, 0, 0, 0, 0, 0}, false);
    display = channelDisplay(readings, extremes, fullScales, false);
    EXPECT_EQ(display.channels[0].maximum, "49152");
    EXPECT_EQ(display.channels[0].minimum, "36864");
    EXPECT_EQ(display.channels[0].spread, "12288");
    EXPECT_EQ(display.channels[3].force, "--- N/m");
    // With true the extremes start over and the readings passed along are not taken in: the
    // maximum goes to 0 and the minimum to kMaxReading, so the next reading can replace both.
    extremes.take(readings, true);
    EXPECT_EQ(extremes.maxima[0], 0);
    EXPECT_EQ(extremes.minima[0], kMaxReading);
}

TEST(CalibrationView, WhatHasNotComeIsShownAsNotRead) {
    // Channel 0 has had its readings; the others' requests went unanswered.
    const MaybeChannels readings{0x8010};
    Extremes extremes;
    extremes.take(readings, false);
    extremes.take({0x8020}, false);
    ChannelDisplay display = channelDisplay(readings, extremes, {}, false);
    EXPECT_EQ(display.channels[0].reading, "16");
    EXPECT_EQ(display.channels[0].minimum, "32784");
    // 0x8020 - 0x8010 is 16. The absent channels must not show what an empty pair of extremes
    // would give as a difference.
    EXPECT_EQ(display.channels[0].spread, "16");
    for (const std::string& text : {display.channels[1].reading, display.channels[1].maximum,
                                    display.channels[1].minimum, display.channels[1].spread}) {
        EXPECT_EQ(text, "---");
    }
    EXPECT_EQ(display.channels[1].force, "--- N");
    display = channelDisplay(readings, extremes, {1000, 1000, 1000, 1000, 1000, 1000}, true);
    EXPECT_EQ(display.channels[1].reading, "---");
    EXPECT_EQ(display.channels[1].force, "--- N");
    // 16 / 32768 * 1000 is 0.488. A channel without a reading keeps the dashes even though its
    // full scale is known.
    EXPECT_EQ(display.channels[0].force, "+0.488 N");
    EXPECT_EQ(valueText(std::nullopt), "---");
    EXPECT_EQ(valueText(-3), "-3");
}

TEST(CalibrationView, AMissingFullScaleMakesEveryForceUnknown) {
    // A full scale of 0 counts as missing, the same as one that was not read. Each gives its own
    // complaint, and one is enough to turn the forces of all six channels into ERROR.
    const ChannelDisplay display = channelDisplay({}, {}, {1, 0, 1, 1, std::nullopt, 1}, true);
    EXPECT_THAT(display.complaints, ElementsAre("Error getting the full scale 1 from the sensor",
                                                "Error getting the full scale 4 from the sensor"));
    for (const ChannelTexts& texts : display.channels) {
        EXPECT_EQ(texts.force, "ERROR");
    }
    // With the forces switched off the full scales are not needed, so gaps in them raise no
    // complaint.
    EXPECT_THAT(channelDisplay({}, {}, {1, 0, 1, 1, 0, 1}, false).complaints, testing::IsEmpty());
}

TEST(CalibrationView, AnElementThatWasNotReadBackIsAMismatch) {
    MatrixValues sent{};
    sent[7] = 5;
    std::array<std::optional<int>, kMatrixSize> read;
    // The elements start out as not read, and each of those would be a mismatch; zeros make them
    // agree with what was sent.
    read.fill(0);
    read[7] = 5;
    EXPECT_TRUE(mismatches(sent, read).empty());
    read[7] = 4;
    read[35] = std::nullopt;
    const std::vector<MatrixElement> wrong = mismatches(sent, read);
    ASSERT_EQ(wrong.size(), 2U);
    // Index 7 is row 1, column 1, as 7 = 1 * 6 + 1, and index 35 is the last element, row 5,
    // column 5. Both count from 0.
    EXPECT_EQ(wrong[0].row, 1);
    EXPECT_EQ(wrong[0].column, 1);
    EXPECT_EQ(wrong[1].row, 5);
    EXPECT_EQ(wrong[1].column, 5);
}

TEST(CalibrationView, AFileIsSavedOnlyOfValuesThatCame) {
    // The predicate tells, by the command that reads a value, whether the board lacks that value
    // altogether. Here it has everything, so a gap can only be a reply that did not come.
    const auto lacksNothing = [](std::uint8_t) { return false; };
    const FileToSave whole = fileToSave(valuesOf(sample()), lacksNothing);
    ASSERT_TRUE(whole.file);
    EXPECT_EQ(formatCalibrationFile(*whole.file), formatCalibrationFile(sample()));
    EXPECT_THAT(whole.missing, testing::IsEmpty());

    // With nothing read, each kind of value is listed once by its command, however many elements
    // are absent.
    EXPECT_THAT(fileToSave({}, lacksNothing).missing,
                ElementsAre(GET_SERIAL_CMD, GET_OFFSET_CMD, GET_MATRIX_ELEMENT_CMD, GET_MATRIX_GAIN_CMD,
                            GET_CALIBRATION_BIAS_CMD, GET_FULL_SCALE_CMD));
    BoardValues partly = valuesOf(sample());
    // A single absent element is enough to refuse the whole file, even the last channel or the
    // last matrix element.
    partly.offsets[5].reset();
    partly.matrix[35].reset();
    const FileToSave refused = fileToSave(partly, lacksNothing);
    EXPECT_FALSE(refused.file);
    EXPECT_THAT(refused.missing, ElementsAre(GET_OFFSET_CMD, GET_MATRIX_ELEMENT_CMD));

    // What the board lacks is saved as if never read.
    BoardValues lacking = valuesOf(sample());
    lacking.serial.reset();
    lacking.fullScales = {};
    const FileToSave saved = fileToSave(
        lacking, [](std::uint8_t command) { return command == GET_SERIAL_CMD || command == GET_FULL_SCALE_CMD; });
    ASSERT_TRUE(saved.file);
    // A lacking serial becomes the word UNDEF and lacking full scales become zeros, so the file
    // still has all its lines.
    EXPECT_EQ(saved.file->serial, "UNDEF");
    EXPECT_EQ(saved.file->matrix.fullScales, ChannelValues{});
    EXPECT_EQ(saved.file->offsets, sample().offsets);
}

} // namespace
} // namespace vorn::wendle
