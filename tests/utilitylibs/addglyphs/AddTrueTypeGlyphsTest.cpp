// AddTrueTypeGlyphs on real test fonts and SfntBuilder fixtures: the composite written, and every
// table that follows the glyph count, the outlines or the metrics.
#include <gtest/gtest.h>

#include "AddGlyphsFixture.h"

using namespace addglyphs;
using kolmtest::Tag;

namespace {

TEST(AddTrueTypeGlyphs, QuickListAddsOneGlyph) {
  FontFile file("TestGLYFOne.ttf");
  ASSERT_TRUE(file.font());
  kolmtest::RecordingUSN usn;
  List list(QuickMakeAddsList("gnew", 0, 1, 0, 0, &usn));
  ASSERT_TRUE(list.get());
  EXPECT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 0, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0) << (usn.errors.empty() ? "" : usn.errors[0]);
  file.Reopen();
  EXPECT_EQ(file.GlyphCount(), 5u);
}

}  // namespace
