// Line-work keeps the elevations of its points: each vertex of a plan feature takes its own
// point's elevation, and a vertex of a point given in plan only none (the unset value), in the
// line-work file (.lix) and in the project's polylines (.pjx) alike; both read back, are saved
// again and read back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "LineworkFiles.h"
#include "TempFolder.h"
#include "foundation/GeoConstants.h"

namespace {

class LineworkHeights : public LineworkConversion {};

// Points 1 (0 0 10), 2 (10 0, plan only) and 3 (10 10 12), and the feature 1-2-3 by reference, by
// coordinates (its second segment an arc), and one in plan only.
TEST_F(LineworkHeights, EachVertexTakesItsOwnPointsElevation) {
  ASSERT_EQ(2, Convert(std::string(MC_LANDXML_FIXTURES) + "/linework_heights.xml"));
  LineworkFiles files, again;
  ReadTwice("linework_heights", files, again);
  const struct {
    const char16_t *layer;
    std::vector<std::optional<double>> z;
  } expected[] = {{u"ByReference", {10, std::nullopt, 12}},
                  {u"ByCoordinates", {10, std::nullopt, 12}},
                  {u"InPlan", {std::nullopt, std::nullopt}}};
  for (LineworkFiles *read : {&files, &again})
    for (bool fromProject : {false, true})
      for (const auto &e : expected) {
        SCOPED_TRACE(testing::Message() << (read == &files ? "converted " : "saved again ")
                                        << (fromProject ? ".pjx " : ".lix ") << CString(e.layer).ToUtf8());
        const std::vector<LineworkVertices> plines = read->Layer(e.layer, fromProject);
        ASSERT_EQ(1u, plines.size());
        ASSERT_EQ(e.z.size(), plines[0].size());
        for (size_t v = 0; v < e.z.size(); ++v)
          EXPECT_TRUE(SameElevation(plines[0][v].elevation, e.z[v])) << v << ": " << plines[0][v].elevation;
      }
}

// The CgPoints of a design file read from its text as written: the position of each and its
// elevation when it has one.
struct PlanPoint {
  std::string name;
  double north, east;
  std::optional<double> z;
};
std::vector<PlanPoint> CgPointsOfText(const std::string &text) {
  std::vector<PlanPoint> points;
  const std::regex cg(R"re(<CgPoint name="([^"]*)"[^>]*>\s*([^<]*?)\s*</CgPoint>)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), cg); it != std::sregex_iterator(); ++it) {
    std::vector<double> numbers;
    const std::string values = (*it)[2];
    const std::regex number(R"([-+0-9.eE]+)");
    for (auto n = std::sregex_iterator(values.begin(), values.end(), number); n != std::sregex_iterator(); ++n)
      numbers.push_back(std::stod(n->str()));
    if (numbers.size() < 2) continue;
    points.push_back({(*it)[1], numbers[0], numbers[1], numbers.size() > 2 ? std::optional(numbers[2]) : std::nullopt});
  }
  return points;
}

// The real cadastral plan: most points in plan only, some with an elevation; its building and
// fence outlines by reference. Every vertex has its point's elevation, or none, in both files;
// point 43 (z 13.679) keeps it in its building's outline.
TEST_F(LineworkHeights, TheRealCadastralPlanKeepsItsPointsElevations) {
  const std::string file = std::string(MC_LANDXML_DATA) + "/cadastral_plan.xml";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared LandXML files at " << MC_LANDXML_DATA;
  const std::vector<PlanPoint> points = CgPointsOfText(ReadAll(file));
  ASSERT_EQ(149u, points.size());
  ASSERT_EQ(2, Convert(file));
  LineworkFiles files, again;
  ReadTwice("cadastral_plan", files, again);

  const auto pointAt = [&](const geo_nee &v) -> const PlanPoint * {
    for (const PlanPoint &p : points)
      if (std::fabs(p.north - v.northing) < 1e-3 && std::fabs(p.east - v.easting) < 1e-3) return &p;
    return nullptr;
  };
  for (LineworkFiles *read : {&files, &again})
    for (bool fromProject : {false, true}) {
      SCOPED_TRACE(testing::Message() << (read == &files ? "converted " : "saved again ")
                                      << (fromProject ? ".pjx" : ".lix"));
      const LineworkVertices all = read->All(fromProject);
      size_t withElevation = 0;
      for (const geo_nee &v : all) {
        const PlanPoint *p = pointAt(v);
        ASSERT_NE(nullptr, p) << v.northing << " " << v.easting;
        EXPECT_TRUE(SameElevation(v.elevation, p->z)) << "point " << p->name << ": " << v.elevation;
        withElevation += p->z.has_value();
      }
      // The 15 features' 55 segments give 70 vertices; 21 of them are of points with an elevation
      // (counted in the file's text).
      EXPECT_EQ(70u, all.size());
      EXPECT_EQ(21u, withElevation);
      // Building 2 runs 85-43-78-86: point 43 is its second vertex.
      const std::vector<LineworkVertices> building = read->Layer(u"BUILDINGx2", fromProject);
      ASSERT_EQ(1u, building.size());
      ASSERT_EQ(4u, building[0].size());
      EXPECT_TRUE(SameElevation(building[0][1].elevation, 13.679));
    }
}

} // namespace
