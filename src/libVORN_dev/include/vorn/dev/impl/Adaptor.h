#pragma once

#include <vorn/dev/ControlBoardHelper.h>
#include <vorn/dev/impl/CallGate.h>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

namespace vorn::dev::impl {

/// The base of the adaptors, which offer a user interface (joints, degrees) over a driver's raw interface (axes,
/// encoder units). An operation gives false, without reaching the driver, for a joint that does not exist and while the
/// adaptor is not initialised. A getter passes on what the driver wrote, even when the driver gives false.
///
/// One thread initialises and uninitialises; any number may call the operations at once.
template <typename RawInterface>
class Adaptor {
public:
    explicit Adaptor(RawInterface* raw) : raw(raw) {}

    /// Gives false when it is already initialised, or `axisMap` is not a permutation of the axes.
    bool initialize(int nj, const int* axisMap, const double* angleToEncoder = nullptr, const double* zeros = nullptr) {
        if (helper || nj < 0 || !ControlBoardHelper::isPermutation({axisMap, static_cast<std::size_t>(nj)})) {
            return false;
        }
        helper.emplace(nj, axisMap, angleToEncoder, zeros);
        gate.open();
        return true;
    }

    /// Waits for the operations that are under way.
    bool uninitialize() {
        gate.close();
        helper.reset();
        return true;
    }

protected:
    using Raw = RawInterface;

    ~Adaptor() = default;

    /// Gives the result of `action(raw, helper)`.
    template <typename Action>
    bool with(Action action) {
        const CallGate::Pass pass(gate);
        return pass && action(*raw, *helper);
    }

    bool countJoints(int* count) {
        return with([&](Raw& /*driver*/, const ControlBoardHelper& map) {
            *count = map.getJointCount();
            return true;
        });
    }

    /// Calls an operation that concerns no particular joint.
    template <typename... Arguments>
    bool passThrough(bool (Raw::*operation)(std::type_identity_t<Arguments>...), Arguments... arguments) {
        return with([&](Raw& driver, const ControlBoardHelper& /*map*/) { return (driver.*operation)(arguments...); });
    }

    /// Calls an operation on the joint's axis, with the other arguments unchanged.
    template <typename... Parameters>
    bool onAxis(bool (Raw::*operation)(int, Parameters...), int j, std::type_identity_t<Parameters>... arguments) {
        return with([&](Raw& driver, const ControlBoardHelper& map) {
            return map.hasJoint(j) && (driver.*operation)(map.axisOf(j), arguments...);
        });
    }

    bool setOne(bool (Raw::*operation)(int, double), int j, double value, Conversion conversion) {
        return with([&](Raw& driver, const ControlBoardHelper& map) {
            return map.hasJoint(j) && (driver.*operation)(map.axisOf(j), map.toRaw(conversion, j, value));
        });
    }

    bool getOne(bool (Raw::*operation)(int, double*), int j, double* value, Conversion conversion) {
        return with([&](Raw& driver, const ControlBoardHelper& map) {
            if (!map.hasJoint(j)) {
                return false;
            }
            double rawValue = 0;
            const bool ok = (driver.*operation)(map.axisOf(j), &rawValue);
            *value = map.toUser(conversion, j, rawValue);
            return ok;
        });
    }

    template <typename T>
    bool setAll(bool (Raw::*operation)(const T*), const T* values, Conversion conversion = Conversion::reorder) {
        return with([&](Raw& driver, const ControlBoardHelper& map) {
            std::vector<T> rawValues(map.getJointCount());
            for (int j = 0; j < map.getJointCount(); ++j) {
                if constexpr (std::is_same_v<T, double>) {
                    rawValues[map.axisOf(j)] = map.toRaw(conversion, j, values[j]);
                } else {
                    rawValues[map.axisOf(j)] = values[j];
                }
            }
            return (driver.*operation)(rawValues.data());
        });
    }

    template <typename T>
    bool getAll(bool (Raw::*operation)(T*), T* values, Conversion conversion = Conversion::reorder) {
        return with([&](Raw& driver, const ControlBoardHelper& map) {
            std::vector<T> rawValues(map.getJointCount());
            const bool ok = (driver.*operation)(rawValues.data());
            for (int j = 0; j < map.getJointCount(); ++j) {
                if constexpr (std::is_same_v<T, double>) {
                    values[j] = map.toUser(conversion, j, rawValues[map.axisOf(j)]);
                } else {
                    values[j] = rawValues[map.axisOf(j)];
                }
            }
            return ok;
        });
    }

private:
    Raw* raw;
    CallGate gate;
    std::optional<ControlBoardHelper> helper;
};

} // namespace vorn::dev::impl
