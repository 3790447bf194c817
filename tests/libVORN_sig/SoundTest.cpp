#include <vorn/sig/Sound.h>

#include "Pictures.h"
#include "support/Wire.h"

#include <vorn/os/Bottle.h>
#include <vorn/os/PortablePair.h>

#include <gtest/gtest.h>

namespace vorn::sig {
namespace {

using test::bytesOf;
using test::Form;
using test::ints;
using test::readFrom;

Sound stereo() {
    Sound sound(2);
    sound.resize(3, 2);
    sound.at(0, 0) = 1;
    sound.at(2, 1) = -2;
    sound.setFrequency(8000);
    return sound;
}

TEST(Sound, TravelsAsAnImageAndItsFrequency) {
    Sound silence;
    EXPECT_EQ(bytesOf(silence),
              ints({256, 2, 256, 4, 9, 7627117, 9, PIXEL_INT, 257, 5, 4, 0, 0, 0, 0, 12, 0, 257, 1, 0}));

    Sound sound = stereo();
    const std::string text =
        "([mat] [int] (4 32 8 3 2) {1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 254 255 255 255 0 0 0 0}) (8000)";
    os::Bottle bottle;
    ASSERT_TRUE(readFrom(bytesOf(sound), bottle));
    EXPECT_EQ(bottle.toString(), text);
    EXPECT_EQ(bytesOf(sound, Form::text), text + "\r\n");
}

TEST(Sound, SurvivesBothFormsAloneAndPairedWithAnImage) {
    for (const Form form : {Form::binary, Form::text}) {
        os::PortablePair<ImageOf<PixelRgb>, Sound> sent;
        sent.head = test::imageOf(PIXEL_RGB, 3, {"abc", "def"});
        sent.body = stereo();

        os::PortablePair<ImageOf<PixelRgb>, Sound> pair;
        ASSERT_TRUE(readFrom(bytesOf(sent, form), pair, form));
        EXPECT_EQ(bytesOf(pair), bytesOf(sent));

        Sound sound;
        ASSERT_TRUE(readFrom(bytesOf(sent.body, form), sound, form));
        EXPECT_EQ(sound.getSamples(), 3);
        EXPECT_EQ(sound.getChannels(), 2);
        EXPECT_EQ(sound.getFrequency(), 8000);
        EXPECT_EQ(sound.at(2, 1), -2);

        Sound silence;
        ASSERT_TRUE(readFrom(bytesOf(silence, form), sound, form));
        EXPECT_EQ(sound.getSamples(), 0);
    }
}

TEST(Sound, WidensSamplesThatArriveAsAnotherType) {
    Sound sound;
    ASSERT_TRUE(readFrom("([mat] [mo16] (2 4 1 2 1) {1 0 0 1}) (44100)\n", sound, Form::text));
    EXPECT_EQ(sound.at(0, 0), 1);
    EXPECT_EQ(sound.at(1, 0), 256);
}

TEST(Sound, AFailedReadKeepsTheSizeAndLosesTheFrequency) {
    Sound sent = stereo();
    const std::string message = bytesOf(sent);
    for (const std::string& bad :
         {ints({256, 3}) + message.substr(8), message.substr(0, 70), message.substr(0, message.size() - 1)}) {
        Sound sound = stereo();
        EXPECT_FALSE(readFrom(bad, sound));
        EXPECT_EQ(sound.getSamples(), 3);
        EXPECT_EQ(sound.getChannels(), 2);
        EXPECT_EQ(sound.getFrequency(), 0);
    }
}

} // namespace
} // namespace vorn::sig
