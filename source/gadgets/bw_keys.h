// Key codes and qualifier bits of the host's keyboard input message, as the
// host numbers them; the host-free editors dispatch on these values.
#pragma once

#include <cstdint>

namespace cinema {

inline constexpr int32_t kBwKeyBackspace = 61704;
inline constexpr int32_t kBwKeyDelete = 61823;
inline constexpr int32_t kBwKeyUp = 61824;
inline constexpr int32_t kBwKeyDown = 61825;
inline constexpr int32_t kBwKeyLeft = 61826;
inline constexpr int32_t kBwKeyRight = 61827;
inline constexpr int32_t kBwKeyHome = 61830;
inline constexpr int32_t kBwKeyEnd = 61831;

inline constexpr int32_t kBwQualifierShift = 1;
inline constexpr int32_t kBwQualifierCtrl = 2;

}  // namespace cinema
