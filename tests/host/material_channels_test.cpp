// Channel switches of a standard material: off until set, independent per channel,
// carried by copies.
#include <cinema/cinema.h>
#include <cinema/material_channels.h>

#include <gtest/gtest.h>

namespace {

using namespace cinema;

// Sets and reads switches through the free functions on one material, then on its clone, so a
// switch that leaked into another channel or was shared between the two materials would show up.
TEST(MaterialChannels, SwitchesPerChannelAndTravelWithCopies) {
  BaseMaterial* m = BaseMaterial::Alloc(Mmaterial);
  ASSERT_TRUE(m);
  EXPECT_FALSE(GetMaterialChannelState(m, CHANNEL_COLOR));
  EXPECT_FALSE(GetMaterialChannelState(m, CHANNEL_LUMINANCE));
  SetMaterialChannelState(m, CHANNEL_LUMINANCE, true);
  EXPECT_FALSE(GetMaterialChannelState(m, CHANNEL_COLOR));
  EXPECT_TRUE(GetMaterialChannelState(m, CHANNEL_LUMINANCE));

  auto* copy = static_cast<BaseMaterial*>(m->GetClone(COPYFLAGS::NONE));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(GetMaterialChannelState(copy, CHANNEL_LUMINANCE));
  // Changed only after cloning: the original now reads false while the copy still reads true, so
  // the two don't share one state.
  SetMaterialChannelState(m, CHANNEL_LUMINANCE, false);
  EXPECT_FALSE(GetMaterialChannelState(m, CHANNEL_LUMINANCE));
  EXPECT_TRUE(GetMaterialChannelState(copy, CHANNEL_LUMINANCE));

  // Null materials and negative channels are ignored.
  SetMaterialChannelState(nullptr, CHANNEL_COLOR, true);
  SetMaterialChannelState(m, -1, true);
  EXPECT_FALSE(GetMaterialChannelState(nullptr, CHANNEL_COLOR));
  EXPECT_FALSE(GetMaterialChannelState(m, -1));
  // The clone is a node of its own, so it is freed apart from its source.
  BaseMaterial::Free(copy);
  BaseMaterial::Free(m);
}

} // namespace
