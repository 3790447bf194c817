/*
 * Provides a fake control board against which tests can check what reached a device and with which
 * values. Nearly every operation ends in one private helper that writes the call as a line of text
 * into the journal and returns success unless failure is switched on. Getters fill their outputs
 * first, with values computed from the axis number, so outputs are written and the call is noted
 * even when it fails. The axis count and the reading of all encoders stay out of the journal. A
 * test makes the kind known, opens a board by name through a server, and then fetches the instance
 * that was opened last.
 */
#pragma once

#include "support/PortEquipment.h"
#include "support/Ticks.h"

#include <vorn/dev/DeviceDriver.h>
#include <vorn/dev/Drivers.h>
#include <vorn/dev/IAmplifierControl.h>
#include <vorn/dev/IAxisInfo.h>
#include <vorn/dev/IControlCalibration2.h>
#include <vorn/dev/IControlLimits.h>
#include <vorn/dev/IEncoders.h>
#include <vorn/dev/IPidControl.h>
#include <vorn/dev/IPositionControl.h>
#include <vorn/dev/IVelocityControl.h>
#include <vorn/os/impl/Text.h>

#include <atomic>
#include <sstream>
#include <string>

namespace vorn::test {

/// A control board of four axes that notes every call with its arguments, as "positionMove(1 2.5)" or, for a list of
/// a value per axis, "setRefSpeeds(1 2 3 4)". A value that it gives for axis j is j + 0.25; a PID record is
/// (1 2 3 4 5 6 7) in the record's own order. With `failing` set every call fails.
class RecordingBoard : public dev::DeviceDriver,
                       public dev::IPidControl,
                       public dev::IPositionControl,
                       public dev::IVelocityControl,
                       public dev::IEncoders,
                       public dev::IAmplifierControl,
                       public dev::IControlLimits,
                       public dev::IControlCalibration2,
                       public dev::IAxisInfo {
public:
    // The length that every array passed to the board must have. The helper that prints a list and
    // the noting of setPids use the indices up to 3 directly, so they have to change together with
    // this number.
    static constexpr int kAxes = 4;

    /// Lets "recording_board" be opened by name.
    static void addKind() {
        // The registry lives as long as the process, so calling this again from another test adds
        // nothing.
        if (dev::Drivers::get().find("recording_board") == nullptr) {
            dev::Drivers::get().add(
                new dev::DriverCreatorOf<RecordingBoard>("recording_board", "controlboard", "RecordingBoard"));
        }
    }

    /// The board that was opened last.
    static RecordingBoard*& last() {
        // One pointer for the whole program, null until a board has been opened. Closing does not
        // clear it, so it may be followed only while that board exists.
        static RecordingBoard* board = nullptr;
        return board;
    }

    // The board is created by the registry's factory, so leaving its address here is how a test
    // gets hold of it.
    bool open(os::Searchable& /*config*/) override {
        last() = this;
        return true;
    }
    bool close() override { return true; }

    Journal calls;
    Ticks encoderReadings;
    // Atomic, so that a test can switch it while another thread is calling the board. It changes
    // only the returned result.
    std::atomic<bool> failing = false;

    bool setPid(int j, const dev::Pid& p) override { return note("setPid", j, text(p)); }
    // Notes only the first and the last record, so a difference in axes 1 and 2 does not show in
    // the journal.
    bool setPids(const dev::Pid* p) override { return note("setPids", text(p[0]), text(p[3])); }
    bool setReference(int j, double v) override { return note("setReference", j, v); }
    bool setReferences(const double* v) override { return note("setReferences", all(v)); }
    bool setErrorLimit(int j, double v) override { return note("setErrorLimit", j, v); }
    bool setErrorLimits(const double* v) override { return note("setErrorLimits", all(v)); }
    bool getError(int j, double* v) override { return give("getError", j, v); }
    bool getErrors(double* v) override { return giveAll("getErrors", v); }
    bool getOutput(int j, double* v) override { return give("getOutput", j, v); }
    bool getOutputs(double* v) override { return giveAll("getOutputs", v); }
    bool getPid(int j, dev::Pid* p) override {
        *p = {1, 2, 3, 4, 5, 6, 7};
        return note("getPid", j);
    }
    // The last field carries the axis number to tell the records apart: axis 3 gives (1 2 3 4 5 6
    // 3).
    bool getPids(dev::Pid* p) override {
        for (int j = 0; j < kAxes; ++j) {
            p[j] = {1, 2, 3, 4, 5, 6, static_cast<double>(j)};
        }
        return note("getPids");
    }
    bool getReference(int j, double* v) override { return give("getReference", j, v); }
    bool getReferences(double* v) override { return giveAll("getReferences", v); }
    bool getErrorLimit(int j, double* v) override { return give("getErrorLimit", j, v); }
    bool getErrorLimits(double* v) override { return giveAll("getErrorLimits", v); }
    bool resetPid(int j) override { return note("resetPid", j); }
    bool disablePid(int j) override { return note("disablePid", j); }
    bool enablePid(int j) override { return note("enablePid", j); }
    bool setOffset(int j, double v) override { return note("setOffset", j, v); }

    // Follows the failure switch but writes no line, so asking for the number of axes does not
    // disturb a comparison of the journal.
    bool getAxes(int* axes) override {
        *axes = kAxes;
        return !failing;
    }
    bool setPositionMode() override { return note("setPositionMode"); }
    bool positionMove(const double* v) override { return note("positionMove", all(v)); }
    bool positionMove(int j, double v) override { return note("positionMove", j, v); }
    bool positionRelative(const double* v) override { return note("positionRelative", all(v)); }
    bool positionRelative(int j, double v) override { return note("positionRelative", j, v); }
    bool checkMotionDone(bool* flag) override {
        *flag = true;
        return note("checkMotionDone");
    }
    // Only axis 1 is reported as done, so an answer for the wrong axis can be noticed.
    bool checkMotionDone(int j, bool* flag) override {
        *flag = j == 1;
        return note("checkMotionDone", j);
    }
    bool setRefSpeed(int j, double v) override { return note("setRefSpeed", j, v); }
    bool setRefSpeeds(const double* v) override { return note("setRefSpeeds", all(v)); }
    bool setRefAcceleration(int j, double v) override { return note("setRefAcceleration", j, v); }
    bool setRefAccelerations(const double* v) override { return note("setRefAccelerations", all(v)); }
    bool getRefSpeed(int j, double* v) override { return give("getRefSpeed", j, v); }
    bool getRefSpeeds(double* v) override { return giveAll("getRefSpeeds", v); }
    bool getRefAcceleration(int j, double* v) override { return give("getRefAcceleration", j, v); }
    bool getRefAccelerations(double* v) override { return giveAll("getRefAccelerations", v); }
    bool stop() override { return note("stop"); }
    bool stop(int j) override { return note("stop", j); }
    bool setVelocityMode() override { return note("setVelocityMode"); }
    bool velocityMove(const double* v) override { return note("velocityMove", all(v)); }
    bool velocityMove(int j, double v) override { return note("velocityMove", j, v); }

    bool resetEncoder(int j) override { return note("resetEncoder", j); }
    bool resetEncoders() override { return note("resetEncoders"); }
    bool setEncoder(int j, double v) override { return note("setEncoder", j, v); }
    bool setEncoders(const double* v) override { return note("setEncoders", all(v)); }
    bool getEncoder(int j, double* v) override { return give("getEncoder", j, v); }
    /// Not noted, since the state stream calls it all the time; only the moment is.
    bool getEncoders(double* v) override {
        // Ticks on every call, also on those that will report failure.
        encoderReadings.tick();
        for (int j = 0; j < kAxes; ++j) {
            v[j] = j + 0.25;
        }
        return !failing;
    }
    bool getEncoderSpeed(int j, double* v) override { return give("getEncoderSpeed", j, v); }
    bool getEncoderSpeeds(double* v) override { return giveAll("getEncoderSpeeds", v); }
    bool getEncoderAcceleration(int j, double* v) override { return give("getEncoderAcceleration", j, v); }
    bool getEncoderAccelerations(double* v) override { return giveAll("getEncoderAccelerations", v); }

    bool enableAmp(int j) override { return note("enableAmp", j); }
    bool disableAmp(int j) override { return note("disableAmp", j); }
    bool getCurrents(double* v) override { return giveAll("getCurrents", v); }
    bool getCurrent(int j, double* v) override { return give("getCurrent", j, v); }
    bool setMaxCurrent(int j, double v) override { return note("setMaxCurrent", j, v); }
    // Gives 40, 41, 42 and 43, which cannot be confused with an array still full of zeros.
    bool getAmpStatus(int* st) override {
        for (int j = 0; j < kAxes; ++j) {
            st[j] = 40 + j;
        }
        return note("getAmpStatus");
    }

    // The three numbers end up in one line, for example setLimits(2 -3 3).
    bool setLimits(int j, double min, double max) override { return note("setLimits", j, min, max); }
    // The limits lie symmetrically about zero: axis 2 gives -2 and 2, axis 0 gives 0 twice.
    bool getLimits(int j, double* min, double* max) override {
        *min = -j;
        *max = j;
        return note("getLimits", j);
    }

    bool calibrate2(int j, unsigned int type, double p1, double p2, double p3) override {
        return note("calibrate2", j, type, p1, p2, p3);
    }
    bool done(int j) override { return note("done", j); }

    bool getAxisName(int j, os::ConstString& name) override {
        name = "joint" + std::to_string(j);
        return note("getAxisName", j);
    }

private:
    // Writes the arguments separated by single spaces. The separator starts empty and becomes a
    // space after the first argument, so (1, 2.5) gives "1 2.5". Without arguments the fold
    // vanishes and leaves "stop()", and the separator is then unused. Numbers take the stream's
    // default form, so 2.0 is noted as 2.
    template <typename... Args>
    bool note(const char* name, const Args&... args) {
        std::ostringstream line;
        line << name << '(';
        [[maybe_unused]] const char* separator = "";
        ((line << separator << args, separator = " "), ...);
        line << ')';
        // The line is added before the failure switch is read, so a failing call is on record too.
        calls.add(line.str());
        return !failing;
    }
    // Axis 2 gives 2.25. Quarters are exact in binary, so a test may compare the value with ==.
    bool give(const char* name, int j, double* v) {
        *v = j + 0.25;
        return note(name, j);
    }
    bool giveAll(const char* name, double* v) {
        for (int j = 0; j < kAxes; ++j) {
            v[j] = j + 0.25;
        }
        return note(name);
    }
    // Reads exactly four values, whatever the caller's array holds beyond them.
    static std::string all(const double* v) {
        std::ostringstream line;
        line << v[0] << ' ' << v[1] << ' ' << v[2] << ' ' << v[3];
        return line.str();
    }
    // The brackets keep a record together as one argument within the noted line.
    static std::string text(const dev::Pid& p) {
        std::ostringstream line;
        line << '[' << p.kp << ' ' << p.kd << ' ' << p.ki << ' ' << p.max_int << ' ' << p.scale << ' ' << p.max_output
             << ' ' << p.offset << ']';
        return line.str();
    }
};

} // namespace vorn::test
