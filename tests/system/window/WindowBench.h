#pragma once

#include "Screen.h"

#include "support/SocketBench.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <iostream>

namespace vorn::test {

/// `wendle20` in window mode, beside simulated boards on net 0, in a working folder of its own.
class WindowBench : public testing::Test {
protected:
    static constexpr const char* kTitle = "CAN Quillet V2.6";

    explicit WindowBench(int dpi = 96) : display(dpi) {}

    ~WindowBench() override {
        if (program) {
            std::vector<std::string> complaints = program->toolkitComplaints();
            std::erase_if(complaints, [this](const std::string& line) {
                return !allowedComplaint.empty() && line.find(allowedComplaint) != std::string::npos;
            });
            EXPECT_THAT(complaints, testing::IsEmpty());
            if (HasFailure()) {
                std::cout << program->process().output() << program->process().errors();
            }
        }
    }

    /// Starts the program with "config.txt" naming the firmware, and calibration enabled.
    void start() {
        folder.write("config.txt", firmwareFile + "\ncalib\n");
        program.emplace(std::vector<std::string>{VORN_WENDLE_PROGRAM}, folder.path(), display);
        ASSERT_TRUE(program->waitFor("Connect", true));
    }

    void connect() {
        ASSERT_TRUE(program->click("Connect"));
        ASSERT_TRUE(program->answer("Driver Connected"));
    }

    /// Waits until the program has reported that many discoveries in all.
    [[nodiscard]] bool discovered(int times) const { return program->process().waitForOutput("Boards found", times); }

    /// Intel HEX for an image of `records` lines of 16 bytes, which gives its bytes.
    std::string writeFirmware(int records) {
        std::string hex;
        image.clear();
        for (int record = 0; record < records; ++record) {
            const int address = record * 16;
            std::string line = ":10";
            int sum = 0x10 + (address >> 8) + (address & 0xFF);
            char field[16];
            std::snprintf(field, sizeof field, "%04X00", address);
            line += field;
            for (int i = 0; i < 16; ++i) {
                const int byte = (record * 7 + i * 13) & 0xFF;
                image += static_cast<char>(byte);
                sum += byte;
                std::snprintf(field, sizeof field, "%02X", byte);
                line += field;
            }
            std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
            hex += line + field;
        }
        hex += ":00000001FF\n";
        return folder.write("firmware.hex", hex);
    }

    SocketBench bench;
    TempFolder folder;
    Display display;
    /// What the firmware file holds.
    std::string image;
    std::string firmwareFile = writeFirmware(130);
    std::optional<WindowProgram> program;
    /// A warning that the toolkit always gives in the test's case, and that is no fault of the program's.
    std::string allowedComplaint;
};

} // namespace vorn::test
