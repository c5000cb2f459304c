// Comparing a drawn pixel (0xRRGGBB) with the colour it should have.
#pragma once

#include <cinema/cinema.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bwtest {

inline cinema::UInt32 Hex(const cinema::Vector& c) {
  auto ch = [](double v) { return cinema::UInt32(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return (ch(c.x) << 16) | (ch(c.y) << 8) | ch(c.z);
}

// Within one step per channel of the colour (mixes round either way).
inline ::testing::AssertionResult Near(cinema::UInt32 got, const cinema::Vector& want) {
  const cinema::UInt32 w = Hex(want);
  for (int shift : {0, 8, 16})
    if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > 1)
      return ::testing::AssertionFailure() << std::hex << "pixel " << got << ", wanted " << w;
  return ::testing::AssertionSuccess();
}

} // namespace bwtest
