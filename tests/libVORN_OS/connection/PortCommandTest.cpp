/*
 * Writes port commands to bytes and reads them back in the binary and the text form, through the
 * helpers bytesOf and readFrom.
 */
#include "support/Wire.h"

#include <vorn/os/impl/PortCommand.h>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using os::impl::PortCommand;

TEST(PortCommand, TravelsInBothForms) {
    struct {
        PortCommand command;
        Form form;
        std::string bytes;
        char keyRead;
        const char* textRead;
    } cases[] = {
        {{'d', "ignored"}, Form::binary, hex("00 00 00 00 7E 64 00 01"), 'd', ""},
        {{0, "/b"}, Form::binary, hex("03 00 00 00 7E 00 00 01 2F 62 00"), '/', "/b"},
        {{'q', ""}, Form::text, "q\r\n", 'q', "q"},
        {{0, "do 7 1.5"}, Form::text, "do 7 1.5\r\n", 'd', "do 7 1.5"},
        {{}, Form::text, "\r\n", 0, ""},
    };
    for (auto& each : cases) {
        EXPECT_EQ(bytesOf(each.command, each.form), each.bytes);
        // Starts with a stale key and text, so a read that left either in place would show; the
        // empty line has to give key 0 and no text.
        PortCommand read('x', "stale");
        EXPECT_TRUE(readFrom(each.bytes, read, each.form));
        EXPECT_EQ(read.getKey(), each.keyRead);
        EXPECT_EQ(read.getText(), each.textRead);
    }
}

TEST(PortCommand, RejectsWhatIsNone) {
    // A wrong fifth byte, a command cut to seven bytes, and a text of two bytes where three are
    // announced.
    for (const char* listing : {"00 00 00 00 58 64 00 01", "00 00 00 00 7E 64 00", "03 00 00 00 7E 00 00 01 2F 62"}) {
        PortCommand command;
        EXPECT_FALSE(readFrom(hex(listing), command)) << listing;
    }
}

} // namespace
} // namespace vorn::test
