// Cross-section templates: the stored record, the derived offsets, the queries of a point
// against the template, comparison and interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "roads/CGeoTemplate.h"
#include "tests/roads/RoadFixtures.h"

namespace {

using roadfixtures::Element;
constexpr double kTemplateEps = 1e-12;

TEST(CGeoTemplate, RecordIs102BytesInItsFieldOrder) {
  const rwxdef_TemplateElement e = Element(geotemp_Curb, 1.5, -2.5, 0.25, u"Kerb");
  platform::ByteWriter w;
  e.Encode(w);
  ASSERT_EQ(w.Size(), 102u);
  const uint8_t *b = w.Data();
  EXPECT_EQ(b[0], 'K');
  EXPECT_EQ(b[6], 'b');
  EXPECT_EQ(b[8], 0);
  EXPECT_EQ(b[66], 27);
  EXPECT_EQ(b[68], 3);
  double v1 = 0, v3 = 0, v4 = 1;
  std::memcpy(&v1, b + 70, 8);
  std::memcpy(&v3, b + 86, 8);
  std::memcpy(&v4, b + 94, 8);
  EXPECT_EQ(v1, 1.5);
  EXPECT_EQ(v3, 0.25);
  EXPECT_EQ(v4, 0.0);
  platform::ByteReader r(w.Data(), w.Size());
  const rwxdef_TemplateElement back = rwxdef_TemplateElement::Decode(r);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(back.Name(), u"Kerb");
  EXPECT_EQ(back.value2, -2.5);

  // A name is cut to 32 units, never inside a surrogate pair.
  rwxdef_TemplateElement longName;
  longName.SetName(std::u16string(31, u'x') + u"\U0001F600");
  EXPECT_EQ(longName.Name().size(), 31u);
}

TEST(CGeoTemplate, EmptyTemplate) {
  CGeoTemplate t;
  EXPECT_EQ(t.HOffsetShoulder(), 0.0);
  EXPECT_EQ(t.VOffsetShoulder(), 0.0);
  geotemp_ElementType type = geotemp_None;
  double a = 1, b = 1, c = 1, d = 1;
  t.NextLikelyElement(type, a, b, c, d);
  EXPECT_EQ(type, geotemp_SlopeAndWidth);
  EXPECT_EQ(a, 0.0);
  EXPECT_TRUE(geo_is_null(b));
  EXPECT_TRUE(geo_is_null(t.FillSlope()));
  EXPECT_TRUE(geo_is_null(t.CutSlope()));
  EXPECT_EQ(t.OnSideSlope(100), 0);
  EXPECT_EQ(t.AddElement(geotemp_FeatureName, u"name"), 0);
  EXPECT_EQ(t.GetElementType(0), geotemp_None);
  EXPECT_TRUE(geo_is_null(t.ElementHExtents(0)));
}

TEST(CGeoTemplate, OffsetsOfTheElements) {
  CGeoTemplate t;
  const geotemp_TwoValues lane{-0.02, 3.5}, vertical{0, 0.3}, tiny{0.0004, 0.0004}, width{0.1, 2};
  const geotemp_ThreeValues curb{3.0, -0.1, 0.2};
  t.AddElement(geotemp_SlopeAndWidth, &lane);
  t.AddElement(geotemp_Curb, &curb);
  t.AddElement(geotemp_HorzVert, &vertical);
  t.AddElement(geotemp_HorzVert, &tiny);
  t.AddElement(geotemp_SlopeAndWidth, &width);
  t.AddElement(geotemp_FeatureName, u"Shoulder");

  double h, v, dh, dv, angle;
  // The curb sits where it is placed; the next element starts where the lane ended.
  ASSERT_EQ(t.GetNthElement(1, geotemp_Curb, h, v, dh, dv, angle, nullptr), 1);
  EXPECT_EQ(h, 3.0);
  EXPECT_EQ(v, -0.1);
  EXPECT_EQ(dh, 0.0);
  EXPECT_EQ(angle, 0.2);
  ASSERT_EQ(t.GetNthElement(2, geotemp_HorzVert, h, v, dh, dv, angle, nullptr), 1);
  EXPECT_EQ(h, 3.5);
  EXPECT_NEAR(v, 3.5 * std::tan(-0.02), kTemplateEps);
  EXPECT_EQ(dv, 0.3);
  EXPECT_EQ(angle, geo_half_pi);
  EXPECT_TRUE(geo_is_null(t.Elements()[2].m_slope));
  ASSERT_EQ(t.GetNthElement(3, geotemp_HorzVert, h, v, dh, dv, angle, nullptr), 1);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(t.Elements()[3].m_slope, 0.0);
  EXPECT_NEAR(t.HOffsetShoulder(), 5.5004, kTemplateEps);
  EXPECT_NEAR(t.VOffsetShoulder(), 3.5 * std::tan(-0.02) + 0.3004 + 2 * std::tan(0.1), kTemplateEps);
  EXPECT_EQ(t.GetNthElement(3, geotemp_Curb, h, v, dh, dv, angle, nullptr), 0);

  CString name;
  ASSERT_EQ(t.GetElementFeatureName(4, name), 1);
  EXPECT_EQ(name, CString(u"Shoulder"));
  double fh, fv;
  int index = 0;
  t.FeatureOffsets(u"SHOULDER", fh, fv, &index);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(fh, t.HOffsetShoulder());
  t.FeatureOffsets(-1, fh, fv);
  EXPECT_EQ(fh, 0.0);
  t.FeatureOffsets(5, fh, fv);
  EXPECT_TRUE(geo_is_null(fh));
  // Both bounds of an element count.
  EXPECT_EQ(t.GetElementIndexAtHOffset(0), 0);
  EXPECT_EQ(t.GetElementIndexAtHOffset(3.5), 0);
  EXPECT_EQ(t.GetElementIndexAtHOffset(4), 4);
  EXPECT_EQ(t.GetElementIndexAtHOffset(6), -1);

  geotemp_TwoValues out{0, 0};
  ASSERT_EQ(t.SetNthElement(4, geotemp_Step, &lane), 1);
  EXPECT_EQ(t.GetElementFeatureName(4, name), 1);
  EXPECT_TRUE(name.IsEmpty());
  ASSERT_EQ(t.GetNthElement(4, geotemp_Step, h, v, dh, dv, angle, &out), 1);
  EXPECT_EQ(out.value2, 3.5);
  EXPECT_TRUE(geo_is_null(angle));
  EXPECT_EQ(t.SetNthElement(5, geotemp_Step, &lane), 0);

  // Records go in by position: beyond the end appends, before the start goes first.
  t.InsertElement(99, Element(geotemp_Step, 0, -0.2));
  EXPECT_EQ(t.GetElementType(5), geotemp_Step);
  EXPECT_EQ(t.GetVertXSectionOffset(), 0.0);
  t.InsertElement(-4, Element(geotemp_Step, 0, -0.2));
  EXPECT_EQ(t.GetVertXSectionOffset(), -0.2);
  EXPECT_EQ(t.NumberElements(), 7);
  EXPECT_EQ(t.DeleteNthElement(7), 0);
  EXPECT_EQ(t.DeleteNthElement(0), 1);
  EXPECT_EQ(t.GetElementFlags(0), 3);
}

TEST(CGeoTemplate, PointsAgainstTheSurface) {
  CGeoTemplate t = roadfixtures::LaneTemplate(); // -2 % over 3.5, a curb, 4 % over 1.2, side slope
  double dz, angle;
  t.TemplateDeltas(2.0, 0.0, dz, angle, 0.0001);
  EXPECT_NEAR(dz, -2.0 * std::tan(-0.02), kTemplateEps);
  EXPECT_EQ(angle, -0.02);
  t.TemplateDeltas(4.0, 1.0, dz, angle, 0.0001);
  EXPECT_NEAR(dz, 1.0 - (3.5 * std::tan(-0.02) + 0.5 * std::tan(0.04)), kTemplateEps);
  t.TemplateDeltas(4.8, 0.0, dz, angle, 0.0001); // beyond the last width
  EXPECT_TRUE(geo_is_null(dz));

  CGeoTemplate stepped;
  stepped.AddElement(Element(geotemp_SlopeAndWidth, 0, 2));
  stepped.AddElement(Element(geotemp_Step, 1, -0.5));
  stepped.AddElement(Element(geotemp_SlopeAndWidth, 0, 2));
  stepped.TemplateDeltas(2.5, 0, dz, angle, 0.0001);
  EXPECT_TRUE(geo_is_null(dz));
  stepped.TemplateDeltas(3.5, 0, dz, angle, 0.0001);
  EXPECT_NEAR(dz, 0.5, kTemplateEps);

  double dOffset;
  // The first element whose height range holds the point's height: 1.75 m out on the lane.
  t.TemplateDeltasHorizontal(2.0, 1.75 * std::tan(-0.02), dOffset, angle, 0.0001);
  EXPECT_NEAR(dOffset, 0.25, 1e-9);
  EXPECT_EQ(angle, -0.02);
  t.TemplateDeltasHorizontal(2.0, 1.0, dOffset, angle, 0.0001);
  EXPECT_TRUE(geo_is_null(dOffset));

  // Beyond the end: the side slope (cut 0.5 rising, fill 0.4 falling, a 1 m ditch on the cut side).
  const double hx = t.HOffsetShoulder(), vx = t.VOffsetShoulder();
  EXPECT_EQ(t.OnSideSlope(hx), 0);
  EXPECT_EQ(t.OnSideSlope(-(hx + 1)), 1);
  int inDitch = 0;
  double slope, catchOffset;
  t.SlopeDeltas(hx + 0.5, vx + 1, 1, inDitch, dz, slope, angle, catchOffset);
  EXPECT_EQ(inDitch, 1);
  EXPECT_TRUE(geo_is_null(dz));
  EXPECT_EQ(slope, 0.5);
  t.SlopeDeltas(hx + 3, vx + 2, 1, inDitch, dz, slope, angle, catchOffset);
  EXPECT_EQ(inDitch, 0);
  EXPECT_NEAR(dz, 2 - std::tan(0.5) * 2, kTemplateEps);
  EXPECT_NEAR(catchOffset, hx + 3 + dz / std::tan(0.5), kTemplateEps);
  EXPECT_NEAR(angle, std::atan(2.0 / 2.0), kTemplateEps);
  t.SlopeDeltas(hx + 3, vx - 1, 0, inDitch, dz, slope, angle, catchOffset);
  EXPECT_NEAR(dz, -1 + std::tan(0.4) * 3, kTemplateEps);
  EXPECT_NEAR(catchOffset, hx + 3 - dz / std::tan(0.4), kTemplateEps);

  // A level side slope never reaches another height: no catch point (and no division by zero).
  CGeoTemplate level;
  level.AddElement(Element(geotemp_SlopeAndWidth, 0, 2));
  level.AddElement(Element(geotemp_SideSlope, 0, 0, 0));
  level.SlopeDeltas(5, 1, 1, inDitch, dz, slope, angle, catchOffset);
  EXPECT_EQ(dz, 1.0);
  EXPECT_TRUE(geo_is_null(catchOffset));
}

TEST(CGeoTemplate, ComparisonToleratesSmallDifferences) {
  auto two = [](double v1, double v2, const char16_t *name) {
    CGeoTemplate t;
    t.AddElement(Element(geotemp_SlopeAndWidth, v1, v2, 0, name));
    return t;
  };
  const CGeoTemplate a = two(0.1, 3.0, u"Edge");
  EXPECT_TRUE(a == two(0.1, 3.0005, u"EDGE"));
  EXPECT_FALSE(a == two(0.1, 3.002, u"Edge"));
  EXPECT_FALSE(a == two(0.1 + 1e-9, 3.0, u"Edge"));
  EXPECT_FALSE(a == two(0.1, 3.0, u"Edges"));
  const CGeoTemplate other = two(0.5, 9, u"edge");
  EXPECT_EQ(a.Similar(&other), 1);
  CGeoTemplate b = two(0.1, 3, u"Edge");
  b.SetElementFlags(0, 7);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.Similar(&b), 1);
}

TEST(CGeoTemplate, Interpolation) {
  CGeoTemplate from, to, result;
  from.SetName(u"From");
  from.AddElement(Element(geotemp_SlopeAndWidth, 0.0, 3.0, 0, u"Lane"));
  from.AddElement(Element(geotemp_HorzVert, 1.0, -0.5, 0));
  from.AddElement(Element(geotemp_SlopeAndWidth, 0.1, 1.0, 0, u"Gone"));
  to.AddElement(Element(geotemp_SlopeAndWidth, 0.0, 1.0, 0, u"Ditch"));
  to.AddElement(Element(geotemp_SlopeAndWidth, 0.0, 4.0, 0, u"LANE"));
  to.AddElement(Element(geotemp_HorzVert, 2.0, -1.5, 0));

  from.Interpolate(&to, 0.0, &result);
  EXPECT_TRUE(result == from);
  EXPECT_EQ(result.Name(), CString(u"From"));

  result.SetName(u"Mix");
  from.Interpolate(&to, 0.5, &result);
  EXPECT_EQ(result.Name(), CString(u"Mix"));
  // "Lane" meets "LANE" (skipping "Ditch"); the unnamed element meets the one after it; "Gone"
  // has no counterpart and is left out.
  ASSERT_EQ(result.NumberElements(), 2);
  double h, v, dh, dv, angle;
  result.GetNthElement(0, geotemp_SlopeAndWidth, h, v, dh, dv, angle, nullptr);
  EXPECT_NEAR(dh, 0.5 * (3 + 5), kTemplateEps);
  EXPECT_NEAR(dv, 0, kTemplateEps);
  result.GetNthElement(1, geotemp_HorzVert, h, v, dh, dv, angle, nullptr);
  EXPECT_NEAR(h + dh, 0.5 * (4 + 7), kTemplateEps);
  EXPECT_NEAR(v + dv, 0.5 * (-0.5 - 1.5), kTemplateEps);

  // The result may be one of the two.
  CGeoTemplate self = from;
  self.Interpolate(&to, 1.0, &self);
  EXPECT_EQ(self.NumberElements(), 2);
  EXPECT_NEAR(self.HOffsetShoulder(), 7, kTemplateEps);
  CGeoTemplate empty;
  from.Interpolate(&empty, 0.5, &result);
  EXPECT_EQ(result.NumberElements(), 0);
}

// Elements pair by name where the names pair, and the rest by their order outward from the
// centre line within the stretches the name pairs leave, each with one of its kind; what is
// then left over is left out. Every element of the result ends where its pair's ends meet at
// the ratio.
TEST(CGeoTemplate, InterpolationPairsByNameThenByOrder) {
  using E = rwxdef_TemplateElement;
  const E cl = Element(geotemp_Step, 0, -0.1, 0, u"CL");
  const struct Case {
    const char *what;
    std::vector<E> from, to;
    std::vector<int> partner; // for each element of `from`: its partner in `to`, -1 none
  } cases[] = {
      {"a point coded at one station and named by its index at the next",
       {cl, Element(geotemp_HorzVert, 3.5, -0.07, 0, u"EP"), Element(geotemp_HorzVert, 1.5, -0.03, 0, u"Hinge"),
        Element(geotemp_HorzVert, 3, -1.5, 0, u"Daylight")},
       {cl, Element(geotemp_HorzVert, 3.5, -0.07, 0, u"EP"), Element(geotemp_HorzVert, 2, -0.05, 0, u"2"),
        Element(geotemp_HorzVert, 4, -2, 0, u"daylight")},
       {0, 1, 2, 3}},
      {"named elements against unnamed ones",
       {Element(geotemp_SlopeAndWidth, -0.02, 3.5, 0, u"EP"), Element(geotemp_HorzVert, 1, -0.05, 0, u"SH")},
       {Element(geotemp_HorzVert, 4, -0.08), Element(geotemp_HorzVert, 1.5, -0.1)},
       {0, 1}},
      {"an unpaired element stays on its side of a name pair",
       {Element(geotemp_HorzVert, 1, 0, 0, u"1"), Element(geotemp_HorzVert, 2, -0.05, 0, u"EP"),
        Element(geotemp_HorzVert, 2, -0.5, 0, u"3")},
       {Element(geotemp_HorzVert, 3.5, -0.07, 0, u"EP"), Element(geotemp_HorzVert, 3, -1, 0, u"X")},
       {-1, 0, 1}},
      {"each with one of its kind",
       {Element(geotemp_SlopeAndWidth, -0.02, 3.5), Element(geotemp_SideSlope, 0.5, 0.4, 1)},
       {Element(geotemp_SlopeAndWidth, -0.03, 3), Element(geotemp_HorzVert, 1, -0.1),
        Element(geotemp_SideSlope, 0.6, 0.3, 2)},
       {0, 2}},
      {"more on one side: the outer ones are left over",
       {cl, Element(geotemp_HorzVert, 3.5, -0.07, 0, u"1"), Element(geotemp_HorzVert, 1, -0.05, 0, u"2"),
        Element(geotemp_HorzVert, 2, -1, 0, u"3")},
       {cl, Element(geotemp_HorzVert, 4, -0.08, 0, u"EP")},
       {0, 1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoTemplate from, to, result;
    for (const E &e : c.from) from.AddElement(e);
    for (const E &e : c.to) to.AddElement(e);
    for (double ratio : {0.25, 1.0}) {
      SCOPED_TRACE(ratio);
      from.Interpolate(&to, ratio, &result);
      int n = 0;
      for (size_t i = 0; i < c.from.size(); ++i) {
        const int k = c.partner[i];
        if (k < 0) continue;
        CString name;
        result.GetElementFeatureName(n, name);
        EXPECT_EQ(name.ToUtf8(), CString(c.from[i].Name()).ToUtf8());
        EXPECT_EQ(result.GetElementType(n), from.GetElementType(static_cast<int>(i)));
        auto at = [ratio](double x, double y) { return x + ratio * (y - x); };
        const int ii = static_cast<int>(i);
        if (c.from[i].type == geotemp_SideSlope) {
          // A side slope starts where the outline ends: its own values meet at the ratio.
          rwxdef_TemplateElement r;
          result.GetElement(n, r);
          EXPECT_NEAR(r.value1, at(c.from[i].value1, c.to[k].value1), 1e-12);
          EXPECT_NEAR(r.value3, at(c.from[i].value3, c.to[k].value3), 1e-12);
        } else {
          EXPECT_NEAR(result.ElementHOffsetCL(n), at(from.ElementHOffsetCL(ii), to.ElementHOffsetCL(k)), 1e-9) << n;
          EXPECT_NEAR(result.ElementVOffsetCL(n), at(from.ElementVOffsetCL(ii), to.ElementVOffsetCL(k)), 1e-9) << n;
        }
        ++n;
      }
      EXPECT_EQ(result.NumberElements(), n);
    }
  }
}

TEST(CGeoTemplate, IntersectionWithALineInTheTemplateFrame) {
  CGeoTemplate t;
  t.AddElement(Element(geotemp_SlopeAndWidth, 0.0, 4.0));
  CGeoPoint a, b, crossing;
  a.SetGrid(2, 1, 0);
  b.SetGrid(2, -1, 0); // h = 2, falling from v 1 to v -1
  EXPECT_EQ(t.IntersectNthElementWithLine(0, CGeoLine(a, b), crossing), GEOLINE_CROSS);
  EXPECT_NEAR(crossing.Northing(), 2, 1e-9);
  EXPECT_NEAR(crossing.Easting(), 0, 1e-9);
  EXPECT_EQ(t.IntersectNthElementWithLine(1, CGeoLine(a, b), crossing), 0);
}

} // namespace
