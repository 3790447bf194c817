/*
 * Converts axis values between user units and raw encoder units, using a factor and a zero per
 * axis that are copied at construction.
 */
#include <vorn/dev/ControlBoardHelper.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorn::dev {
namespace {

// A null array stands for zeros, one per axis.
std::vector<double> copyOrZeros(const double* values, int count) {
    return values != nullptr ? std::vector<double>(values, values + count) : std::vector<double>(count);
}

} // namespace

ControlBoardHelper::ControlBoardHelper(int nj, const int* axisMap, const double* angleToEncoder, const double* zeros)
    : axisMap(axisMap, axisMap + nj), angleToEncoder(copyOrZeros(angleToEncoder, nj)), zeros(copyOrZeros(zeros, nj)) {}

bool ControlBoardHelper::isPermutation(std::span<const int> axisMap) {
    std::vector<int> axes(axisMap.size());
    std::iota(axes.begin(), axes.end(), 0);
    // {2, 0, 1} passes; {0, 0, 2} fails, as 1 is missing.
    return std::ranges::is_permutation(axisMap, axes);
}

double ControlBoardHelper::toRaw(Conversion conversion, int j, double value) const {
    switch (conversion) {
    // With zero 10 and factor -100, 5 becomes (5 + 10) * -100 = -1500, and toUser gives 5 back. As
    // a speed 5 becomes 500, as a signed rate -500.
    case Conversion::position: return (value + zeros[j]) * angleToEncoder[j];
    case Conversion::speed: return value * std::abs(angleToEncoder[j]);
    case Conversion::signedRate: return value * angleToEncoder[j];
    case Conversion::reorder: break;
    }
    return value;
}

double ControlBoardHelper::toUser(Conversion conversion, int j, double value) const {
    switch (conversion) {
    // Divides, so the factor must not be 0.
    case Conversion::position: return value / angleToEncoder[j] - zeros[j];
    case Conversion::speed: return value / std::abs(angleToEncoder[j]);
    case Conversion::signedRate: return value / angleToEncoder[j];
    case Conversion::reorder: break;
    }
    return value;
}

} // namespace vorn::dev
