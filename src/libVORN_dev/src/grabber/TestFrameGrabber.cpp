#include <vorn/dev/TestFrameGrabber.h>

#include <vorn/os/Time.h>
#include <vorn/os/Value.h>
#include <vorn/os/Vocab.h>
#include <vorn/sig/Random.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vorn::dev {
namespace {

using os::Vocab::encode;
using sig::PixelRgb;

/// A schedule that far behind is started afresh.
constexpr double kMaxLagSeconds = 1000;
constexpr int kOuterRadius = 15;
constexpr int kInnerRadius = 8;
/// Every so many images the ball steps back toward the middle.
constexpr int kReturnEvery = 5;

void fillDisc(sig::ImageOf<PixelRgb>& image, int cx, int cy, int radius, PixelRgb colour) {
    for (int x = cx - radius; x <= cx + radius; ++x) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            const auto dx = static_cast<float>(x - cx);
            const auto dy = static_cast<float>(y - cy);
            if (dx * dx + dy * dy <= static_cast<float>(radius * radius)) {
                image.pixelOrSpare(x, y) = colour;
            }
        }
    }
}

std::uint8_t scaled(int position, int extent) {
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(position) / (extent - 1) * 255));
}

void drawGrid(sig::ImageOf<PixelRgb>& image, int lineRow) {
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            image.pixel(x, y) = {scaled(x, image.width()), scaled(y, image.height()),
                                 static_cast<std::uint8_t>(y == lineRow ? 255 : 0)};
        }
    }
}

/// Noise that wanders slowly from one pixel to the next, carried on from image to image and grabber to grabber.
void drawNoise(sig::ImageOf<PixelRgb>& image) {
    static PixelRgb walk{128, 128, 128};
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            for (std::uint8_t* channel : {&walk.r, &walk.g, &walk.b}) {
                *channel = static_cast<std::uint8_t>(*channel + sig::randomInt(-1, 1));
            }
            image.pixel(x, y) = walk;
        }
    }
}

void drawLine(sig::ImageOf<PixelRgb>& image, int lineRow) {
    if (lineRow < image.height()) {
        for (int x = 0; x < image.width(); ++x) {
            image.pixel(x, lineRow).r = 255;
        }
    }
}

int stepToward(int from, int to) { return from < to ? from + 1 : from > to ? from - 1 : from; }

} // namespace

bool TestFrameGrabber::open(os::Searchable& config) {
    imageWidth = config.check("width", os::Value(128), "desired width of test image").asInt();
    imageHeight = config.check("height", os::Value(128), "desired height of test image").asInt();
    if (config.check("freq", "rate of test images in Hz")) {
        frequency = config.find("freq").asDouble();
        period = 1 / frequency;
    } else if (config.check("period", "period of test images in seconds")) {
        period = config.find("period").asDouble();
        if (period <= 0) {
            period = 0;
            frequency = -1;
        }
    }
    if (imageWidth < 0 || imageHeight < 0 || frequency == 0) {
        std::puts("test_grabber: the size cannot be negative, nor the frequency 0");
        return false;
    }
    mode =
        config
            .check("mode", os::Value(encode("line"), true), "bouncy [ball], scrolly [line], grid [grid], random [rand]")
            .asVocab();
    const os::ConstString modeText = os::Vocab::decode(mode);
    if (frequency == -1) {
        std::printf("Test grabber period %g / freq [inf], mode [%s]\n", period, modeText.c_str());
    } else {
        std::printf("Test grabber period %g / freq %g , mode [%s]\n", period, frequency, modeText.c_str());
    }
    ballX = imageWidth / 2;
    ballY = imageHeight / 2;
    return true;
}

bool TestFrameGrabber::getImage(sig::ImageOf<PixelRgb>& image) {
    waitForNextImage();
    draw(image);
    return true;
}

/// The schedule runs in absolute time, so that a caller who falls behind gets images at once until it catches up.
void TestFrameGrabber::waitForNextImage() {
    const double now = os::Time::now();
    if (now - nextTime > kMaxLagSeconds) {
        nextTime = now;
    }
    const double wait = period - (now - nextTime);
    if (wait > 0) {
        os::Time::delay(wait);
    }
    nextTime += period;
}

void TestFrameGrabber::draw(sig::ImageOf<PixelRgb>& image) {
    image.resize(imageWidth, imageHeight);
    image.zero();
    const bool hasArea = imageWidth >= 2 && imageHeight >= 2;
    switch (mode) {
    case encode("grid"):
        if (hasArea) {
            drawGrid(image, lineRow);
        }
        break;
    case encode("rand"):
        if (hasArea) {
            drawNoise(image);
        }
        break;
    case encode("ball"): drawBall(image); break;
    default: drawLine(image, lineRow); break;
    }
    if (++lineRow >= imageHeight) {
        lineRow = 0;
    }
    ballY = ballY >= imageHeight ? imageHeight - 1 : ballY;
    ballX = ballX >= imageWidth ? imageWidth - 1 : ballX;
    ballX = ballX < 0 ? 0 : ballX;
    ballY = ballY < 0 ? 0 : ballY;
}

void TestFrameGrabber::drawBall(sig::ImageOf<PixelRgb>& image) {
    fillDisc(image, ballX, ballY, kOuterRadius, {0, 255, 0});
    fillDisc(image, ballX, ballY, kInnerRadius, {0, 255, 255});
    moveBall();
}

void TestFrameGrabber::moveBall() {
    if (lineRow % kReturnEvery != 0) {
        const std::uint32_t s1 = walkState * 65537 + 17;
        const std::uint32_t s2 = s1 * 65537 + 17;
        walkState = s2;
        ballX += static_cast<int>(s1 % 5) - 2;
        ballY += static_cast<int>(s2 % 5) - 2;
    } else {
        ballX = stepToward(ballX, imageWidth / 2);
        ballY = stepToward(ballY, imageHeight / 2);
    }
}

bool TestFrameGrabber::getWhiteBalance(double& blue, double& red) {
    blue = 0;
    red = 0;
    return true;
}

} // namespace vorn::dev
