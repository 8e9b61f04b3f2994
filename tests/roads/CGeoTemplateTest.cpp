// Cross-section templates: the stored record, the derived offsets, the queries of a point
// against the template, comparison and interpolation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "roads/CGeoTemplate.h"
#include "tests/roads/RoadFixtures.h"
#include "tests/roads/TemplateOutlines.h"

namespace {

using roadfixtures::Element;
using templateoutlines::SurfaceHeight;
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
  from.AddElement(Element(geotemp_HorzVert, 1.0, 0.2, 0, u"Gone"));
  to.AddElement(Element(geotemp_SlopeAndWidth, 0.0, 1.0, 0, u"Ditch"));
  to.AddElement(Element(geotemp_SlopeAndWidth, 0.0, 4.0, 0, u"LANE"));
  to.AddElement(Element(geotemp_HorzVert, 2.0, -1.5, 0));

  from.Interpolate(&to, 0.0, &result);
  EXPECT_TRUE(result == from);
  EXPECT_EQ(result.Name(), CString(u"From"));

  result.SetName(u"Mix");
  from.Interpolate(&to, 0.5, &result);
  EXPECT_EQ(result.Name(), CString(u"Mix"));
  // "Lane" meets "LANE"; the unnamed element meets the one after it. "Ditch" (only in `to`)
  // lies a fifth of the way to "LANE", so it starts from a fifth of the way to "Lane" (0.6, 0);
  // "Gone" (only in `from`) ends its outline and runs to the end of the other's (7, -1.5).
  const struct {
    const char16_t *name;
    double h, v;
  } expected[] = {{u"Ditch", 0.5 * (0.6 + 1), 0},
                  {u"Lane", 0.5 * (3 + 5), 0},
                  {u"", 0.5 * (4 + 7), 0.5 * (-0.5 - 1.5)},
                  {u"Gone", 0.5 * (5 + 7), 0.5 * (-0.3 - 1.5)}};
  ASSERT_EQ(result.NumberElements(), 4);
  for (int n = 0; n < 4; ++n) {
    CString name;
    result.GetElementFeatureName(n, name);
    EXPECT_EQ(name, CString(expected[n].name)) << n;
    EXPECT_NEAR(result.ElementHOffsetCL(n), expected[n].h, kTemplateEps) << n;
    EXPECT_NEAR(result.ElementVOffsetCL(n), expected[n].v, kTemplateEps) << n;
  }
  EXPECT_EQ(result.GetElementType(0), geotemp_SlopeAndWidth);
  EXPECT_EQ(result.GetElementType(3), geotemp_HorzVert);

  // The result may be one of the two.
  CGeoTemplate self = from;
  self.Interpolate(&to, 1.0, &self);
  EXPECT_EQ(self.NumberElements(), 4);
  EXPECT_NEAR(self.HOffsetShoulder(), 7, kTemplateEps);
  // A template without elements is no outline: nothing runs to or from it.
  CGeoTemplate empty;
  from.Interpolate(&empty, 0.5, &result);
  EXPECT_EQ(result.NumberElements(), 0);
  empty.Interpolate(&from, 0.5, &result);
  EXPECT_EQ(result.NumberElements(), 0);
}

// Elements pair by name where the names pair, and the rest by their order outward from the
// centre line within the stretches the name pairs leave, each with one of its kind. Every pair
// ends where its two ends meet at the ratio; what is left over, of either template, still
// appears in outline order.
TEST(CGeoTemplate, InterpolationPairsByNameThenByOrder) {
  using E = rwxdef_TemplateElement;
  const E cl = Element(geotemp_Step, 0, -0.1, 0, u"CL");
  const struct Case {
    const char *what;
    std::vector<E> from, to;
    std::vector<int> partner; // for each element of `from`: its partner in `to`, -1 none
    std::vector<int> result;  // the result's elements: i for from[i], -(k + 1) for to[k]
  } cases[] = {
      {"a point coded at one station and named by its index at the next",
       {cl, Element(geotemp_HorzVert, 3.5, -0.07, 0, u"EP"), Element(geotemp_HorzVert, 1.5, -0.03, 0, u"Hinge"),
        Element(geotemp_HorzVert, 3, -1.5, 0, u"Daylight")},
       {cl, Element(geotemp_HorzVert, 3.5, -0.07, 0, u"EP"), Element(geotemp_HorzVert, 2, -0.05, 0, u"2"),
        Element(geotemp_HorzVert, 4, -2, 0, u"daylight")},
       {0, 1, 2, 3},
       {0, 1, 2, 3}},
      {"named elements against unnamed ones",
       {Element(geotemp_SlopeAndWidth, -0.02, 3.5, 0, u"EP"), Element(geotemp_HorzVert, 1, -0.05, 0, u"SH")},
       {Element(geotemp_HorzVert, 4, -0.08), Element(geotemp_HorzVert, 1.5, -0.1)},
       {0, 1},
       {0, 1}},
      {"an unpaired element stays on its side of a name pair",
       {Element(geotemp_HorzVert, 1, 0, 0, u"1"), Element(geotemp_HorzVert, 2, -0.05, 0, u"EP"),
        Element(geotemp_HorzVert, 2, -0.5, 0, u"3")},
       {Element(geotemp_HorzVert, 3.5, -0.07, 0, u"EP"), Element(geotemp_HorzVert, 3, -1, 0, u"X")},
       {-1, 0, 1},
       {0, 1, 2}},
      {"each with one of its kind",
       {Element(geotemp_SlopeAndWidth, -0.02, 3.5), Element(geotemp_SideSlope, 0.5, 0.4, 1)},
       {Element(geotemp_SlopeAndWidth, -0.03, 3), Element(geotemp_HorzVert, 1, -0.1),
        Element(geotemp_SideSlope, 0.6, 0.3, 2)},
       {0, 2},
       {0, -2, 1}},
      {"more on one side: the outer ones are left over",
       {cl, Element(geotemp_HorzVert, 3.5, -0.07, 0, u"1"), Element(geotemp_HorzVert, 1, -0.05, 0, u"2"),
        Element(geotemp_HorzVert, 2, -1, 0, u"3")},
       {cl, Element(geotemp_HorzVert, 4, -0.08, 0, u"EP")},
       {0, 1, -1, -1},
       {0, 1, 2, 3}},
      {"a ditch only the other has, between its hinge and its daylight",
       {cl, Element(geotemp_HorzVert, 5, -0.15, 0, u"Hinge"), Element(geotemp_HorzVert, 4, -2, 0, u"Daylight")},
       {cl, Element(geotemp_HorzVert, 5, -0.15, 0, u"2"), Element(geotemp_HorzVert, 1, -0.5, 0, u"Ditch_In"),
        Element(geotemp_HorzVert, 0.5, 0, 0, u"Ditch_Out"), Element(geotemp_HorzVert, 2.5, 1, 0, u"Daylight")},
       {0, 1, 4},
       {0, 1, -3, -4, 2}},
      {"coded alike, a name twice and unnamed elements between: element for element",
       {cl, Element(geotemp_HorzVert, 3, -0.1, 0, u"X"), Element(geotemp_HorzVert, 1, 0),
        Element(geotemp_HorzVert, 2, -0.2, 0, u"X"), Element(geotemp_Curb, 8, 0.1, 0.2, u"K"),
        Element(geotemp_HorzVert, 1, 0.3)},
       {cl, Element(geotemp_HorzVert, 4, -0.1, 0, u"X"), Element(geotemp_HorzVert, 1.5, 0),
        Element(geotemp_HorzVert, 2.5, -0.3, 0, u"X"), Element(geotemp_Curb, 9, 0.1, 0.2, u"K"),
        Element(geotemp_HorzVert, 2, 0.1)},
       {0, 1, 2, 3, 4, 5},
       {0, 1, 2, 3, 4, 5}},
      {"a step that leaves a gap gives way to the surfaces of the other",
       {Element(geotemp_HorzVert, 3.5, -0.07), Element(geotemp_HorzVert, 3, -0.06)},
       {Element(geotemp_HorzVert, 3.5, -0.07), Element(geotemp_Step, 0.5, -0.15),
        Element(geotemp_HorzVert, 2.5, -0.05)},
       {0, 2},
       {0, -2, 1}},
      {"a curb paired far along the outline holds back neither outline",
       {Element(geotemp_SlopeAndWidth, 0, 2, 0, u"P"), Element(geotemp_Curb, 8, 0.1, 0, u"K"),
        Element(geotemp_HorzVert, 1, -0.2), Element(geotemp_SlopeAndWidth, 0, 2, 0, u"Q")},
       {Element(geotemp_SlopeAndWidth, 0, 2, 0, u"P"), Element(geotemp_HorzVert, 2, -0.1),
        Element(geotemp_HorzVert, 1, -0.1), Element(geotemp_Curb, 8, 0.1, 0, u"K"),
        Element(geotemp_SlopeAndWidth, 0, 1, 0, u"Q")},
       {0, 3, -1, 4},
       {0, 1, 2, -2, -3, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoTemplate from, to, result;
    for (const E &e : c.from) from.AddElement(e);
    for (const E &e : c.to) to.AddElement(e);
    for (double ratio : {0.25, 1.0}) {
      SCOPED_TRACE(ratio);
      from.Interpolate(&to, ratio, &result);
      ASSERT_EQ(result.NumberElements(), static_cast<int>(c.result.size()));
      for (int n = 0; n < result.NumberElements(); ++n) {
        const int source = c.result[static_cast<size_t>(n)];
        const E &own = source >= 0 ? c.from[static_cast<size_t>(source)] : c.to[static_cast<size_t>(-source - 1)];
        CString name;
        result.GetElementFeatureName(n, name);
        EXPECT_EQ(name.ToUtf8(), CString(own.Name()).ToUtf8()) << n;
        EXPECT_EQ(result.GetElementType(n), static_cast<geotemp_ElementType>(own.type)) << n;
        const int k = source >= 0 ? c.partner[static_cast<size_t>(source)] : -1;
        if (k < 0) continue;
        auto at = [ratio](double x, double y) { return x + ratio * (y - x); };
        if (own.type == geotemp_SideSlope) {
          // A side slope starts where the outline ends: its own values meet at the ratio.
          rwxdef_TemplateElement r;
          result.GetElement(n, r);
          EXPECT_NEAR(r.value1, at(own.value1, c.to[k].value1), 1e-12);
          EXPECT_NEAR(r.value3, at(own.value3, c.to[k].value3), 1e-12);
        } else {
          EXPECT_NEAR(result.ElementHOffsetCL(n), at(from.ElementHOffsetCL(source), to.ElementHOffsetCL(k)), 1e-9) << n;
          EXPECT_NEAR(result.ElementVOffsetCL(n), at(from.ElementVOffsetCL(source), to.ElementVOffsetCL(k)), 1e-9) << n;
        }
      }
    }
  }
}

// A fill section and a cut section with a ditch, built as the design conversion builds them
// (a step at the centre line, then distances named by code or by index): an element only one of
// them has grows out of the other's outline, so the interpolation has the first outline just
// after ratio 0, the second's just before 1, and runs straight between them.
TEST(CGeoTemplate, InterpolationGrowsWhatOnlyOneSectionHas) {
  auto section = [](std::vector<std::pair<const char16_t *, std::pair<double, double>>> points) {
    CGeoTemplate t;
    t.AddElement(Element(geotemp_Step, 0, 0, 0, u"CL"));
    double h = 0, v = 0;
    for (const auto &[name, at] : points) {
      t.AddElement(Element(geotemp_HorzVert, at.first - h, at.second - v, 0, name));
      h = at.first;
      v = at.second;
    }
    return t;
  };
  const CGeoTemplate fill = section({{u"ETW", {3.5, -0.07}}, {u"Hinge", {5, -0.15}}, {u"Daylight", {9, -2.15}}});
  const CGeoTemplate cut = section({{u"ETW", {3.5, -0.07}},
                                    {u"2", {5, -0.15}},
                                    {u"Ditch_In", {6, -0.65}},
                                    {u"Ditch_Out", {6.5, -0.65}},
                                    {u"Hinge_Cut", {7, -0.4}},
                                    {u"Daylight", {9, 0.6}}});
  for (const auto &[a, b] : {std::pair{&fill, &cut}, std::pair{&cut, &fill}}) {
    SCOPED_TRACE(a == &fill ? "fill to cut" : "cut to fill");
    CGeoTemplate result;
    a->Interpolate(b, 0, &result);
    EXPECT_TRUE(result == *a);
    for (const auto &[ratio, shape] : {std::pair{1e-9, a}, std::pair{1 - 1e-9, b}, std::pair{1.0, b}}) {
      SCOPED_TRACE(ratio);
      a->Interpolate(b, ratio, &result);
      // Every element of both, the ditch between the hinge and the daylight.
      ASSERT_EQ(result.NumberElements(), 7);
      CString name;
      result.GetElementFeatureName(4, name);
      EXPECT_EQ(name, CString(u"Ditch_Out"));
      for (double h = 0; h <= 9; h += 0.05) EXPECT_NEAR(SurfaceHeight(result, h), SurfaceHeight(*shape, h), 1e-6) << h;
    }
  }
  // Half way, each ditch point half way between its place in the cut and the point as far along
  // the fill's slope from the hinge (5, -0.15) to the daylight (9, -2.15) as it is along the
  // cut's outline from the hinge to the daylight (lengths sqrt 1.25, 0.5, sqrt 0.3125 and
  // sqrt 5, so Ditch_In at 0.253343 and Ditch_Out at 0.366642 of the way): Ditch_In
  // (6.006687, -0.653343), Ditch_Out (6.483284, -0.766642); at offset 6.25 between them -0.711185.
  CGeoTemplate half;
  fill.Interpolate(&cut, 0.5, &half);
  EXPECT_NEAR(half.ElementHOffsetCL(4), 6.483284, 1e-6);
  EXPECT_NEAR(half.ElementVOffsetCL(4), -0.766642, 1e-6);
  EXPECT_NEAR(SurfaceHeight(half, 6.25), -0.711185, 1e-6);
  EXPECT_NEAR(SurfaceHeight(half, 9), 0.5 * (-2.15 + 0.6), 1e-9);
}

// The road has no surface over a step's width and has one over a slope's or a distance's: the
// interpolation keeps each template's surface and gaps at its end, also as the ratio comes to
// it, and both ways (a face without width widens into the other template's element, a step
// and a surface element do not pair, by name or by order, and what has no partner opens or
// closes its gap within the interval). Before, a face at the centre line paired with the next
// section's lane left a gap over the lane up to the next section, and a step named like a
// distance kept its gap there.
TEST(CGeoTemplate, InterpolationKeepsEachSectionsSurfaceAndGaps) {
  using E = rwxdef_TemplateElement;
  const struct Case {
    const char *what;
    std::vector<E> a, b;
  } cases[] = {
      {"a face at the centre line that becomes a lane",
       {Element(geotemp_Step, 0, 0.2), Element(geotemp_HorzVert, 3, 0.1)},
       {Element(geotemp_HorzVert, 3.5, 0.8), Element(geotemp_HorzVert, 3, 0.1)}},
      {"a gap named like the other's surface",
       {Element(geotemp_SlopeAndWidth, -0.02, 3.5, 0, u"EP"), Element(geotemp_Step, 0.3, -0.1, 0, u"SH"),
        Element(geotemp_HorzVert, 2, -0.05)},
       {Element(geotemp_SlopeAndWidth, -0.02, 3.5, 0, u"EP"), Element(geotemp_HorzVert, 1.2, 0.05, 0, u"SH"),
        Element(geotemp_HorzVert, 2, -0.05)}},
      {"a gap only one has, between two surfaces",
       {Element(geotemp_HorzVert, 3.5, -0.07), Element(geotemp_HorzVert, 3, -0.06)},
       {Element(geotemp_HorzVert, 3.5, -0.07), Element(geotemp_Step, 0.5, -0.15),
        Element(geotemp_HorzVert, 2.5, -0.05)}},
  };
  for (const Case &c : cases) {
    CGeoTemplate a, b;
    for (const E &e : c.a) a.AddElement(e);
    for (const E &e : c.b) b.AddElement(e);
    for (const auto &[from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      SCOPED_TRACE(std::string(c.what) + (from == &a ? ", forth" : ", back"));
      CGeoTemplate result;
      for (const auto &[ratio, shape] : {std::pair{1e-9, from}, std::pair{1 - 1e-9, to}, std::pair{1.0, to}}) {
        SCOPED_TRACE(ratio);
        from->Interpolate(to, ratio, &result);
        // Offsets between the templates' points (all on whole decimetres).
        for (double h = 0.025; h < 8; h += 0.05)
          EXPECT_NEAR(SurfaceHeight(result, h), SurfaceHeight(*shape, h), 1e-6) << h;
      }
      // Half way the surface runs on where both have one.
      from->Interpolate(to, 0.5, &result);
      EXPECT_FALSE(geo_is_null(SurfaceHeight(result, 1.0)));
      EXPECT_FALSE(geo_is_null(SurfaceHeight(result, 2.5)));
    }
  }
}

// An element that only one template has, of each kind: a curb and a named point move between
// their place and the point of the other outline nearest their own place's; a side slope that
// ends its template keeps its values and stays last; a nearly vertical slope-and-width element
// still ends where it should.
TEST(CGeoTemplate, InterpolationOfUnpairedElementsOfEachKind) {
  // A wall: 1 m down over w.
  const double w = 0.0002, d = std::hypot(w, 1.0);
  CGeoTemplate from, to, result;
  from.AddElement(Element(geotemp_SlopeAndWidth, 0, 4, 0, u"EP"));
  from.AddElement(Element(geotemp_Curb, 4.1, 0.15, 0.3, u"Kerb"));
  from.AddElement(Element(geotemp_SlopeAndWidth, 0, 2, 0, u"Edge"));
  from.AddElement(Element(geotemp_SideSlope, 0.5, 0.4, 1.0));
  to.AddElement(Element(geotemp_SlopeAndWidth, 0, 2, 0, u"EP"));
  to.AddElement(Element(geotemp_SlopeAndWidth, -std::atan(1 / w), w, 0, u"Drop"));
  to.AddElement(Element(geotemp_NamedPoint, 2.5, -1, 0, u"Pipe"));
  to.AddElement(Element(geotemp_SlopeAndWidth, 0, 1, 0, u"Edge"));
  from.Interpolate(&to, 0.5, &result);
  ASSERT_EQ(result.NumberElements(), 6);
  // The stretch between "EP" and "Edge" is 2 long here and d + 1 in `to`. The curb is nearest
  // the place 0.05 of the way along it, whose counterpart lies u of the way down the wall; the
  // wall's foot (d along) and the pipe's nearest place (d + 0.5 - w along) have theirs here.
  const double Ls = d + 1, u = 0.05 * Ls / d, fDrop = d / Ls, fPipe = (d + 0.5 - w) / Ls;
  const struct {
    const char16_t *name;
    geotemp_ElementType type;
    double h, v;
  } expected[] = {
      {u"EP", geotemp_SlopeAndWidth, 0.5 * (4 + 2), 0},
      {u"Kerb", geotemp_Curb, 0.5 * (4.1 + 2 + w * u), 0.5 * (0.15 - u)},
      {u"Drop", geotemp_SlopeAndWidth, 0.5 * (4 + 2 * fDrop + 2 + w), -0.5},
      {u"Pipe", geotemp_NamedPoint, 0.5 * (4 + 2 * fPipe + 2.5), -0.5},
      {u"Edge", geotemp_SlopeAndWidth, 0.5 * (6 + 3 + w), -0.5},
      {u"", geotemp_SideSlope, 0.5 * (6 + 3 + w), -0.5},
  };
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    CString name;
    result.GetElementFeatureName(n, name);
    EXPECT_EQ(name, CString(expected[n].name));
    EXPECT_EQ(result.GetElementType(n), expected[n].type);
    EXPECT_NEAR(result.ElementHOffsetCL(n), expected[n].h, 1e-9);
    EXPECT_NEAR(result.ElementVOffsetCL(n), expected[n].v, 1e-9);
  }
  // The curb's angle and the side slope's values are their own.
  rwxdef_TemplateElement r;
  result.GetElement(1, r);
  EXPECT_EQ(r.value3, 0.3);
  result.GetElement(5, r);
  EXPECT_EQ(r.value1, 0.5);
  EXPECT_EQ(r.value3, 1.0);
  EXPECT_EQ(result.FillSlope(), 0.4);

  // Near the end the wall is narrower than half a millimetre and still 1 m deep.
  from.Interpolate(&to, 1 - 1e-6, &result);
  EXPECT_LT(result.ElementHExtents(2), 0.0005);
  EXPECT_NEAR(result.ElementVOffsetCL(2), -1, 1e-5);
  EXPECT_NEAR(result.VOffsetShoulder(), -1, 1e-5);
}

// A lane with a level shoulder interpolated towards the same lane with a drop of 0.15 m at its
// edge: the shoulder's end runs straight from (5.5, -0.07) to the drop's foot (3.5, -0.22), and
// keeps its rise where it comes out vertical (at ratio 1, and within a rounding of it, where a
// slope and a width would give any rise between none and the drop).
TEST(CGeoTemplate, InterpolationKeepsTheRiseOfAnElementThatComesOutVertical) {
  CGeoTemplate lane, drop, result;
  lane.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 3.5));
  lane.AddElement(Element(geotemp_SlopeAndWidth, 0, 2));
  drop.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 3.5));
  drop.AddElement(Element(geotemp_HorzVert, 0, -0.15));
  const double edge = 3.5 * std::tan(-0.02);
  for (double ratio : {0.5, 0.999, 0.9998, 1 - 1e-6, 1 - 1e-9, 1 - 1e-12, 1 - 1e-15, 1 - 0x1p-53, 1.0}) {
    SCOPED_TRACE(ratio);
    lane.Interpolate(&drop, ratio, &result);
    ASSERT_EQ(result.NumberElements(), 2);
    EXPECT_NEAR(result.ElementHOffsetCL(1), 5.5 - 2 * ratio, 1e-12);
    EXPECT_NEAR(result.ElementVOffsetCL(1), edge - 0.15 * ratio, 1e-12);
    EXPECT_NEAR(result.VOffsetShoulder(), edge - 0.15 * ratio, 1e-12);
  }
  // At ratio 1 the drop's own outline: the road's surface at the edge is the drop's foot.
  lane.Interpolate(&drop, 1.0, &result);
  EXPECT_NEAR(result.ElementVOffsetCL(1), drop.ElementVOffsetCL(1), 1e-15);
  double dz, angle;
  result.TemplateDeltas(3.4, 0, dz, angle, 1e-4);
  EXPECT_NEAR(-dz, 3.4 * std::tan(-0.02), 1e-12);
}

// A name pairs elements only within the kinds that pair by order: a slope named "CL" does not
// take a curb named "CL" (whose values are a position, not an angle and a width), in either
// direction; the slope pairs with the other slope, the curb moves between its place and the
// other outline, and nothing leaves the two templates' outlines.
TEST(CGeoTemplate, NamesPairOnlyWithinKinds) {
  CGeoTemplate slopes, curbed;
  slopes.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 3.5, 0, u"CL"));
  slopes.AddElement(Element(geotemp_SlopeAndWidth, 0, 2, 0, u"Edge"));
  curbed.AddElement(Element(geotemp_Curb, 3.6, 0.15, 0.3, u"CL"));
  curbed.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 4));
  curbed.AddElement(Element(geotemp_SlopeAndWidth, 0, 1.5, 0, u"Edge"));
  const double a = 3.5 * std::tan(-0.02), b = 4 * std::tan(-0.02);
  for (const auto &[from, to, ratio] : {std::tuple{&slopes, &curbed, 0.5}, std::tuple{&curbed, &slopes, 0.5}}) {
    CGeoTemplate result;
    from->Interpolate(to, ratio, &result);
    ASSERT_EQ(result.NumberElements(), 3);
    int slope = -1, curb = -1;
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(n);
      if (result.GetElementType(n) == geotemp_Curb)
        curb = n;
      else if (slope < 0)
        slope = n;
      // Within the box of both templates' points (heights -0.08 to 0.15, offsets 0 to 5.5).
      EXPECT_GE(result.ElementVOffsetCL(n), b - 1e-12);
      EXPECT_LE(result.ElementVOffsetCL(n), 0.15 + 1e-12);
      EXPECT_GE(result.ElementHOffsetCL(n), 0);
      EXPECT_LE(result.ElementHOffsetCL(n), 5.5 + 1e-12);
    }
    ASSERT_GE(curb, 0);
    // The two slopes meet half way: (3.75, (a + b) / 2).
    EXPECT_NEAR(result.ElementHOffsetCL(slope), 3.75, 1e-12);
    EXPECT_NEAR(result.ElementVOffsetCL(slope), (a + b) / 2, 1e-12);
    rwxdef_TemplateElement r;
    result.GetElement(curb, r);
    EXPECT_EQ(r.value3, 0.3); // the curb's own angle
  }
}

// Whether a template is what two others interpolate to is answered element by element, without
// the interpolation: as Interpolate and a comparison answer it, for templates that pair element
// for element, that grow or lose elements, of every kind, and for every kind of difference.
TEST(CGeoTemplate, InterpolatesToAnswersAsTheInterpolationCompared) {
  std::mt19937_64 rng(68);
  const auto uniform = [&rng](double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); };
  const char16_t *names[] = {u"", u"CL", u"EP", u"ep", u"Ditch", u"Daylight", u"K"};
  const geotemp_ElementType kinds[] = {geotemp_SlopeAndWidth, geotemp_HorzVert, geotemp_Step, geotemp_Curb,
                                       geotemp_NamedPoint};
  const auto randomElement = [&] {
    const geotemp_ElementType type = kinds[rng() % std::size(kinds)];
    return Element(type, type == geotemp_SlopeAndWidth ? uniform(-0.3, 0.3) : uniform(-1, 6), uniform(-1, 3),
                   uniform(0, 0.5), names[rng() % std::size(names)]);
  };
  const auto build = [](const std::vector<rwxdef_TemplateElement> &records) {
    CGeoTemplate t;
    for (const rwxdef_TemplateElement &r : records) t.AddElement(r);
    return t;
  };
  int agreed = 0, equal = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    std::vector<rwxdef_TemplateElement> a, b;
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) a.push_back(randomElement());
    // The other coded alike (its values moved), or with elements more or fewer.
    b = a;
    for (rwxdef_TemplateElement &r : b) {
      r.value1 += uniform(-0.5, 0.5) * (r.type == geotemp_SlopeAndWidth ? 0.1 : 1);
      r.value2 += uniform(-0.5, 0.5);
    }
    if (rng() % 2) {
      if (!b.empty() && rng() % 2) b.erase(b.begin() + static_cast<std::ptrdiff_t>(rng() % b.size()));
      else b.insert(b.begin() + static_cast<std::ptrdiff_t>(rng() % (b.size() + 1)), randomElement());
    }
    if (rng() % 8 == 0) b.push_back(Element(geotemp_SideSlope, 0.5, 0.4, 1.0));
    const CGeoTemplate from = build(a), to = build(b);
    const double ratio = std::array<double, 5>{-0.5, 0, 0.3, 0.5, 1}[rng() % 5];
    CGeoTemplate blend;
    from.Interpolate(&to, ratio, &blend);
    // The expected template: the blend itself, or it changed a little or much.
    std::vector<rwxdef_TemplateElement> records;
    for (int i = 0; i < blend.NumberElements(); ++i) {
      rwxdef_TemplateElement r;
      blend.GetElement(i, r);
      records.push_back(r);
    }
    if (!records.empty()) {
      rwxdef_TemplateElement &r = records[rng() % records.size()];
      switch (rng() % 8) {
      case 0: r.value1 += 5e-11; break;  // within the comparison's tolerance
      case 1: r.value1 += 1e-9; break;   // beyond it
      case 2: r.value2 += 0.0009; break; // within
      case 3: r.value2 += 0.002; break;  // beyond
      case 4: r.SetName(std::u16string(CString(r.Name()).MakeUpper().view())); break;
      case 5: r.SetName(u"Other"); break;
      case 6: records.pop_back(); break;
      default: break;
      }
    }
    const CGeoTemplate expected = build(records);
    const bool compared = blend == expected && std::fabs(blend.VOffsetShoulder() - expected.VOffsetShoulder()) <= 0.0001 &&
                          std::fabs(blend.HOffsetShoulder() - expected.HOffsetShoulder()) <= 0.0001;
    ASSERT_EQ(from.InterpolatesTo(to, ratio, expected, 0.0001), compared);
    ++agreed;
    equal += compared;
  }
  // Both answers came often.
  EXPECT_GT(equal, 300);
  EXPECT_LT(equal, agreed - 300);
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
