#pragma once

#include <span>
#include <vector>

namespace vorn::dev {

/// How a joint's value relates to its axis's, with f the encoder units per degree and z the zero offset.
enum class Conversion {
    reorder,    ///< raw = user
    position,   ///< raw = (user + z) × f
    speed,      ///< raw = user × |f|
    signedRate, ///< raw = user × f
};

/// Maps joints and degrees onto board axes and encoder units. It never changes, so any thread may use it.
class ControlBoardHelper {
public:
    /// The arrays are in joint order and are copied. Null factors or offsets stand for zeros.
    ControlBoardHelper(int nj, const int* axisMap, const double* angleToEncoder, const double* zeros);

    /// Whether the map names each of its axes exactly once.
    static bool isPermutation(std::span<const int> axisMap);

    int getJointCount() const { return static_cast<int>(axisMap.size()); }
    bool hasJoint(int j) const { return j >= 0 && j < getJointCount(); }

    // These take a joint that exists.
    int axisOf(int j) const { return axisMap[j]; }
    double toRaw(Conversion conversion, int j, double value) const;
    double toUser(Conversion conversion, int j, double value) const;

private:
    std::vector<int> axisMap;
    std::vector<double> angleToEncoder;
    std::vector<double> zeros;
};

} // namespace vorn::dev
