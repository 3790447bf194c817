#pragma once

#include <vorn/dev/RemoteControlBoard.h>
#include <vorn/os/Vocab.h>

/// The words that open the requests of a remote control board, which its server answers.
namespace vorn::dev::impl::RemoteWords {

inline constexpr RemoteControlBoard::Code kGet{os::Vocab::encode("get")};
inline constexpr RemoteControlBoard::Code kSet{os::Vocab::encode("set")};
inline constexpr RemoteControlBoard::Code kTorque{os::Vocab::encode("torq")};
inline constexpr RemoteControlBoard::Code kMode{os::Vocab::encode("icmd")};

} // namespace vorn::dev::impl::RemoteWords
