#include <bit>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "foundation/GeoConstants.h"
#include "foundation/ModuleStatics.h"
#include "platform/WindowMessages.h"

TEST(GeoNull, BitPatternAndExactComparison) {
  EXPECT_EQ(0x000E61ACF033D1A4ull, std::bit_cast<uint64_t>(geo_null));
  EXPECT_NE(0.0, geo_null);
  EXPECT_EQ(FP_SUBNORMAL, std::fpclassify(geo_null));
  // A value read at run time (not folded by the compiler) still differs from zero: the
  // build must not flush subnormals.
  volatile double v = geo_null;
  EXPECT_NE(0.0, v * 1.0);
  EXPECT_TRUE(geo_is_null(v));
  // One unit in the last place away counts as set.
  EXPECT_FALSE(geo_is_null(std::nextafter(geo_null, 1.0)));
  EXPECT_FALSE(geo_is_null(std::nextafter(geo_null, 0.0)));
  EXPECT_FALSE(geo_is_null(0.0));
  EXPECT_FALSE(geo_is_null(-geo_null));
}

TEST(ModuleStatics, GainLabels) {
  const char16_t *expected[kGainLabelCount] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"Auto"};
  for (int i = 0; i < kGainLabelCount; ++i) EXPECT_EQ(CString(expected[i]), g_gainLabels[i]) << i;
}

TEST(ModuleStatics, RegisteredWindowMessages) {
  EXPECT_GE(g_importDataFinishedMessage, 0xC000u);
  EXPECT_GE(g_exportDataFinishedMessage, 0xC000u);
  EXPECT_NE(g_importDataFinishedMessage, g_exportDataFinishedMessage);
  // Registering the same names again gives the identifiers held since load.
  EXPECT_EQ(g_importDataFinishedMessage, platform::RegisterWindowMessageW(u"IMPORT_DATA_FINISHED"));
  EXPECT_EQ(g_exportDataFinishedMessage, platform::RegisterWindowMessageW(u"export_data_finished"));
}
