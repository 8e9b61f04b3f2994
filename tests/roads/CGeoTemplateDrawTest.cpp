// The cross-section picture of a template, drawn headless: the calls the memory context receives
// and the pixels of the bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "roads/CGeoTemplate.h"
#include "tests/PictureSupport.h"
#include "tests/roads/RoadFixtures.h"

namespace {

using roadfixtures::Element;

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kBlue = RGB(0, 0, 255);

struct Screen {
  CDC dc, memory;
  std::shared_ptr<platform::DrawCallLog> log = std::make_shared<platform::DrawCallLog>();
  CBitmap *original = nullptr;
  Screen() {
    dc.CreateCompatibleDC(nullptr);
    dc.SetCallLog(log);
    memory.CreateCompatibleDC(&dc);
    original = memory.GetCurrentBitmap();
  }
  std::vector<std::string> Lines(const char *name) const { return log->Lines(name); }
};

CGeoTemplate OneLane() {
  CGeoTemplate t;
  t.AddElement(Element(geotemp_SlopeAndWidth, 0.0, 10.0, 0, u"Edge"));
  return t;
}

TEST(TemplatePicture, EmptyTemplateIsBackgroundOnly) {
  Screen s;
  CGeoTemplate t;
  CRect rect(0, 0, 40, 30);
  t.DrawSection(rect, &s.dc, &s.memory, kBlue, kWhite, true, true, true, 1);
  ASSERT_NE(t.CachedDrawing(), nullptr);
  EXPECT_EQ(*t.CachedDrawing()->GetImage(), platform::Image(40, 30, kWhite));
  EXPECT_TRUE(s.Lines("Polyline").empty());
}

TEST(TemplatePicture, OneElementIsScaledToTheWidthAndMirroredOnTheLeft) {
  Screen s;
  CGeoTemplate t = OneLane();
  CRect rect(0, 0, 200, 100);
  t.DrawSection(rect, &s.dc, &s.memory, kBlue, kWhite, true, false, false, 1);
  // 190 / 12 pixels a metre: 10 m are 158 pixels.
  EXPECT_EQ(s.Lines("Polyline"), std::vector<std::string>{"Polyline 15 50 173 50"});
  EXPECT_EQ(s.Lines("LineTo"), std::vector<std::string>{"LineTo 15 85"});
  // A white background gives a dark grey centreline.
  const platform::Image &image = *t.CachedDrawing()->GetImage();
  EXPECT_EQ(image.Pixel(15, 30), RGB(80, 80, 80));
  EXPECT_EQ(image.Pixel(100, 50), kBlue);
  const std::vector<std::string> text = s.Lines("DrawText");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0], "DrawText 5 0 25 10 257 \"CL\"");

  s.log->Clear();
  t.DrawSection(rect, &s.dc, &s.memory, kBlue, kBlack, false, false, false, 1);
  EXPECT_EQ(s.Lines("Polyline"), std::vector<std::string>{"Polyline 185 50 27 50"});
  EXPECT_EQ(t.CachedDrawing()->GetImage()->Pixel(185, 30), kWhite);
}

TEST(TemplatePicture, SideSlopeCurbMarksAndNames) {
  Screen s;
  CGeoTemplate t = roadfixtures::LaneTemplate();
  CRect rect(0, 0, 300, 150);
  t.DrawSection(rect, &s.dc, &s.memory, kBlue, kWhite, true, true, true, 2);
  // The outline through the three widths, the side slope with its ditch in one polyline, and
  // the grey curb.
  const std::vector<std::string> lines = s.Lines("Polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ' '), 2 * 3);
  EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), ' '), 2 * 7);
  ASSERT_EQ(s.Lines("Polygon").size(), 1u);
  EXPECT_FALSE(PixelsOf(*t.CachedDrawing()->GetImage(), RGB(160, 160, 160)).empty());
  // Marks: the centreline point and three ends (the curb has none), two strokes each.
  EXPECT_EQ(s.Lines("LineTo").size(), 1u + 4 * 2);
  // Names: "CL", then the two named elements that are not curbs.
  EXPECT_EQ(s.Lines("DrawText").size(), 3u);

  // Drawing again puts back the context's own bitmap before the new one is made.
  const CBitmap *first = t.CachedDrawing();
  t.DrawSection(rect, &s.dc, &s.memory, kBlue, kWhite, true, true, true, 2);
  EXPECT_NE(t.CachedDrawing(), nullptr);
  EXPECT_EQ(s.memory.GetCurrentBitmap(), t.CachedDrawing());
  (void)first;
  t.Reset();
  EXPECT_EQ(t.CachedDrawing(), nullptr);
}

TEST(TemplatePicture, DegenerateTemplatesDrawWithoutOverflow) {
  Screen s;
  // No width at all, and absurd values.
  CGeoTemplate flat;
  flat.AddElement(Element(geotemp_HorzVert, 0.0, 0.0));
  CRect rect(0, 0, 100, 60);
  flat.DrawSection(rect, &s.dc, &s.memory, kBlue, kWhite, true, true, true, 1);
  CGeoTemplate huge;
  huge.AddElement(Element(geotemp_HorzVert, 1e300, -1e300));
  huge.AddElement(Element(geotemp_SideSlope, 1e300, 1e300, 1e300));
  huge.DrawSection(rect, &s.dc, &s.memory, kBlue, kWhite, false, true, true, 1);
  EXPECT_NE(huge.CachedDrawing(), nullptr);
  // A rectangle without area makes no picture.
  CRect none(0, 0, 0, 10);
  flat.DrawSection(none, &s.dc, &s.memory, kBlue, kWhite, true, true, true, 1);
  EXPECT_EQ(flat.CachedDrawing(), nullptr);
}

} // namespace
