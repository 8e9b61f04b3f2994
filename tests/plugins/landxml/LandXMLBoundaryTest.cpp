// A surface's boundaries that trim it (SourceData/Boundaries/Boundary with edgeTrim="true"):
// the faces outside its outer boundaries and inside its voids (but not in an island there) are
// left out, whole, by their centroids; a boundary that cannot be applied is named, and the
// surface keeps its faces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "LandXMLTestSupport.h"
#include "SurfaceBoundary.h"
#include "imex/CIEData.h"

namespace {

using Outline = std::vector<std::pair<double, double>>; // north, east

// A square outline, counter-clockwise in the plane of east and north.
Outline Square(double south, double west, double north, double east) {
  return {{south, west}, {south, east}, {north, east}, {north, west}};
}

// A Boundary element; its outline "N E N E ..." (with `closed`, the first point again at the
// end; with `heights`, as a PntList3D).
std::string Boundary(const std::string &attributes, const Outline &outline, bool closed = false, bool heights = false) {
  std::string list;
  Outline points = outline;
  if (closed) points.push_back(outline.front());
  for (const auto &[n, e] : points)
    list += std::to_string(n) + " " + std::to_string(e) + (heights ? " 7.5 " : " ");
  const char *form = heights ? "PntList3D" : "PntList2D";
  return "<Boundary " + attributes + "><" + form + ">" + list + "</" + form + "></Boundary>";
}

// A surface of 5 x 5 points one unit apart (point id 5 i + j + 1 at north i, east j), with two
// faces a cell: 32 faces, whose centroids lie a third of a unit from a cell's corners. Its
// SourceData holds the boundaries, before the Definition or after it.
std::string GridSurface(const std::string &name, const std::string &boundaries, bool boundariesLast = false) {
  std::string pnts = "<Pnts>", faces = "<Faces>";
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      pnts += "<P id=\"" + std::to_string(5 * i + j + 1) + "\">" + std::to_string(i) + " " + std::to_string(j) + " " +
              std::to_string(i + j) + "</P>";
  const auto id = [](int i, int j) { return std::to_string(5 * i + j + 1); };
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      faces += "<F>" + id(i, j) + " " + id(i, j + 1) + " " + id(i + 1, j) + "</F><F>" + id(i, j + 1) + " " +
               id(i + 1, j + 1) + " " + id(i + 1, j) + "</F>";
  const std::string definition = "<Definition surfType=\"TIN\">" + pnts + "</Pnts>" + faces + "</Faces></Definition>";
  const std::string source = boundaries.empty() ? "" : "<SourceData><Boundaries>" + boundaries + "</Boundaries></SourceData>";
  return "<Surface name=\"" + name + "\">" + (boundariesLast ? definition + source : source + definition) + "</Surface>";
}

std::vector<std::string> ReadTexts(const ReadOutcome &o) {
  std::vector<std::string> texts;
  for (int i = 0; i < o.data->GetNumberOfMessages(); ++i) texts.push_back(o.data->GetMessageAt(i).ToUtf8());
  return texts;
}

// The centroids of the surface's faces, north and east.
std::vector<std::pair<double, double>> Centroids(const CIESurface &s) {
  std::vector<std::pair<double, double>> out;
  for (int t = 0; t < s.GetNumberOfTriangles(); ++t) {
    double n = 0, e = 0;
    for (uint32_t c : s.GetTriangleAt(t)->corner) {
      n += s.GetPositionAt(static_cast<int>(c))->north / 3;
      e += s.GetPositionAt(static_cast<int>(c))->east / 3;
    }
    out.emplace_back(n, e);
  }
  return out;
}

bool Within(double v, double low, double high) { return v > low && v < high; }

// Which faces each kind and combination of boundaries keeps, worked out from the faces'
// centroids by hand: a third and two thirds into each cell.
TEST(LandXMLBoundaries, TheFacesOutsideAnOuterBoundaryOrInAVoidAreLeftOut) {
  const std::string outer = "bndType=\"outer\" edgeTrim=\"true\"";
  struct Case {
    const char *what;
    std::string boundaries;
    bool last;
    int faces;
    std::function<bool(double, double)> kept; // by the centroid
    std::string units = "";
  } cases[] = {
      {"an outer boundary on the grid's lines", Boundary(outer, Square(1, 1, 3, 3)), false, 8,
       [](double n, double e) { return Within(n, 1, 3) && Within(e, 1, 3); }},
      // Of the cells at the edge, the halves whose centroids lie inside are kept: in the rows and
      // columns 0 the upper faces, in 3 the lower ones.
      {"an outer boundary across the faces, closed by a repeat, with heights",
       Boundary(outer, Square(0.5, 0.5, 3.5, 3.5), true, true), false, 18,
       [](double n, double e) { return Within(n, 0.5, 3.5) && Within(e, 0.5, 3.5); }},
      {"the boundary after the faces", Boundary(outer, Square(1, 1, 3, 3)), true, 8,
       [](double n, double e) { return Within(n, 1, 3) && Within(e, 1, 3); }},
      {"an outline running clockwise", Boundary(outer, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}), false, 8,
       [](double n, double e) { return Within(n, 1, 3) && Within(e, 1, 3); }},
      {"two outer boundaries", Boundary(outer, Square(0, 0, 1, 1)) + Boundary(outer, Square(3, 2, 4, 4)), false, 6,
       [](double n, double e) { return (n < 1 && e < 1) || (n > 3 && e > 2); }},
      {"a void", Boundary("bndType=\"void\" edgeTrim=\"true\"", Square(1, 1, 3, 3)), false, 24,
       [](double n, double e) { return !(Within(n, 1, 3) && Within(e, 1, 3)); }},
      {"an island in a void inside an outer boundary",
       Boundary(outer, Square(-1, -1, 5, 5)) + Boundary("bndType=\" void \" edgeTrim=\"1\"", Square(1, 1, 3, 3)) +
           Boundary("bndType=\"island\" edgeTrim=\"true\"", Square(1, 1, 2, 2)),
       false, 26,
       [](double n, double e) { return !(Within(n, 1, 3) && Within(e, 1, 3)) || (n < 2 && e < 2); }},
      {"an island alone", Boundary("bndType=\"island\" edgeTrim=\"true\"", Square(1, 1, 2, 2)), false, 32,
       [](double, double) { return true; }},
      // A boundary that does not trim the edge outlines the data the surface was made of.
      {"edgeTrim false or not given",
       Boundary("bndType=\"outer\" edgeTrim=\"false\"", Square(1, 1, 3, 3)) + Boundary("bndType=\"void\"", Square(1, 1, 3, 3)),
       false, 32, [](double, double) { return true; }},
      // The outline is read in the design's units, as the points are.
      {"a design in feet", Boundary(outer, Square(1, 1, 3, 3)), false, 8,
       [](double n, double e) { return Within(n, 0.3048, 0.9144) && Within(e, 0.3048, 0.9144); },
       "<Imperial linearUnit=\"foot\"/>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design("<Surfaces>" + GridSurface("S", c.boundaries, c.last) + "</Surfaces>", c.units));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(std::vector<std::string>(), ReadTexts(o));
    const CIESurface *s = o.data->GetDatasetAt(0)->GetSurfaceAt(0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(25, s->GetNumberOfPositions());
    ASSERT_EQ(c.faces, s->GetNumberOfTriangles());
    for (const auto &[n, e] : Centroids(*s)) EXPECT_TRUE(c.kept(n, e)) << n << " " << e;
  }
}

// A boundary that cannot be applied leaves the surface's faces as they are, and a text names
// the surface, the boundary and why; a surface whose every face is trimmed away is named too.
TEST(LandXMLBoundaries, ABoundaryThatCannotBeAppliedIsNamed) {
  const std::string trims = "edgeTrim=\"true\" bndType=";
  const auto text = [](const std::string &boundary, const std::string &why) {
    return "surface \"S\": " + boundary + " is not applied (" + why + "); the faces it would trim away are kept";
  };
  struct Case {
    const char *what;
    std::string boundary, text;
  } cases[] = {
      {"an unknown type", Boundary("name=\"B\" " + trims + "\"hide\"", Square(1, 1, 3, 3)),
       text("its boundary \"B\"", "unknown boundary type \"hide\"")},
      {"no type", Boundary("name=\"B\" edgeTrim=\"true\"", Square(1, 1, 3, 3)),
       text("its boundary \"B\"", "it gives no type (bndType)")},
      {"an odd count of numbers", "<Boundary " + trims + "\"outer\"><PntList2D>1 1 1 3 3</PntList2D></Boundary>",
       text("a boundary without a name", "a count of numbers in the PntList2D of the boundary that is not a multiple of 2")},
      {"a word in the list", "<Boundary " + trims + "\"outer\" name=\"W\"><PntList3D>1 1 0 1 x 0 3 3 0</PntList3D></Boundary>",
       text("its boundary \"W\"", "wrong number in the point list of the boundary: \"x\"")},
      {"an element in the list",
       "<Boundary " + trims + "\"outer\" name=\"E\"><PntList2D>1 1 <b/> 1 3 3 3</PntList2D></Boundary>",
       text("its boundary \"E\"", "element <b> inside a text value")},
      {"two points closed by a repeat", Boundary("name=\"B\" " + trims + "\"void\"", {{1, 1}, {3, 3}}, true),
       text("its boundary \"B\"", "it has fewer than three points")},
      {"points on one line", Boundary("name=\"B\" " + trims + "\"outer\"", {{1, 1}, {2, 2}, {3, 3}}),
       text("its boundary \"B\"", "it encloses no area")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design("<Surfaces>" + GridSurface("S", c.boundary) + "</Surfaces>"));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(std::vector<std::string>{c.text}, ReadTexts(o));
    ASSERT_EQ(1, o.data->GetDatasetAt(0)->GetNumberOfSurfaces());
    EXPECT_EQ(32, o.data->GetDatasetAt(0)->GetSurfaceAt(0)->GetNumberOfTriangles());
  }

  // An outer boundary beside the surface leaves it no face; a surface refused for its faces is
  // not named for its boundary as well.
  ReadOutcome o = ReadDesignText(Design(
      "<Surfaces>" + GridSurface("S", Boundary("edgeTrim=\"true\" bndType=\"outer\"", Square(10, 10, 11, 11))) +
      "<Surface name=\"T\"><SourceData><Boundaries>" + Boundary("edgeTrim=\"true\" bndType=\"x\"", Square(0, 0, 1, 1)) +
      "</Boundaries></SourceData><Definition><Pnts><P id=\"1\">0 0 0</P></Pnts><Faces><F>1 2 3</F></Faces>"
      "</Definition></Surface>" + GridSurface("U", "") + "</Surfaces>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ((std::vector<std::string>{"surface \"S\": no face lies inside its boundaries; no TIN is written for it",
                                      "surface \"T\" is not converted: a face refers to the missing surface point 2"}),
            ReadTexts(o));
  ASSERT_EQ(1, o.data->GetDatasetAt(0)->GetNumberOfSurfaces());
  EXPECT_EQ(u"U", o.data->GetDatasetAt(0)->GetSurfaceAt(0)->GetName().str());
}

// Whether a position lies inside, by the count of sides crossed on the way east: every side
// looked at, for the outline's index to be measured against.
bool InsideByEverySide(const std::vector<SurfaceBoundary::PlanPoint> &ring, double n, double e) {
  bool inside = false;
  for (size_t k = 0; k < ring.size(); ++k) {
    const auto &a = ring[k], &b = ring[(k + 1) % ring.size()];
    if ((a.north > n) != (b.north > n) && e < a.east + (n - a.north) / (b.north - a.north) * (b.east - a.east))
      inside = !inside;
  }
  return inside;
}

// Long outlines of every shape the index of the sides meets: many short sides (a circle), sides of
// every length (a star of random radii), long sides across the whole outline (a comb of tall
// teeth; the same comb turned a quarter, an eighth and a twelfth of a turn, the last far from
// the origin), a saw of fine teeth whose points share a few northings, sides that cross one
// another (a tangle of random points) and sides that lie on one another (slanted needles, each
// up and down one line). Random positions, positions at the northing or easting of every point,
// on the points and on the sides answer as every side tells, to the bit.
TEST(LandXMLBoundaries, AnOutlineAnswersAsEverySideTells) {
  std::mt19937 random(74);
  std::vector<std::pair<const char *, std::vector<SurfaceBoundary::PlanPoint>>> outlines;
  std::vector<SurfaceBoundary::PlanPoint> circle, star, comb;
  for (int k = 0; k < 2000; ++k) {
    const double a = 2 * std::numbers::pi * k / 2000;
    circle.push_back({100 * std::sin(a), 100 * std::cos(a)});
  }
  std::uniform_real_distribution<double> radius(20, 100);
  for (int k = 0; k < 1500; ++k) {
    const double a = 2 * std::numbers::pi * k / 1500, r = radius(random);
    star.push_back({r * std::sin(a), r * std::cos(a)});
  }
  for (int k = 0; k < 500; ++k) {
    comb.push_back({0, 2.0 * k});
    comb.push_back({1000, 2.0 * k});
    comb.push_back({1000, 2.0 * k + 1});
    comb.push_back({0, 2.0 * k + 1});
  }
  comb.push_back({-10, 1000});
  comb.push_back({-10, -1});
  std::vector<SurfaceBoundary::PlanPoint> turned, eighth, slanted, saw, tangle, needles;
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  for (const auto &p : comb) {
    turned.push_back({p.east, p.north});
    eighth.push_back({p.north - p.east, p.north + p.east});
    slanted.push_back({6.7e6 + c * p.north - s * p.east, 5.1e5 + s * p.north + c * p.east});
  }
  for (int k = 0; k <= 1000; ++k) saw.push_back({k % 2 ? 0.25 : 0.0, 0.5 * k});
  saw.push_back({-50, 500});
  saw.push_back({-50, 0});
  std::uniform_real_distribution<double> anywhere(-100, 100);
  for (int k = 0; k < 300; ++k) tangle.push_back({anywhere(random), anywhere(random)});
  for (int k = 0; k < 700; ++k) {
    needles.push_back({0, 2.0 * k});
    needles.push_back({300, 2.0 * k + 300});
    needles.push_back({0, 2.0 * k});
  }
  needles.push_back({-300, 1398});
  needles.push_back({-300, 0});
  std::vector<SurfaceBoundary::PlanPoint> fringe;
  for (int k = 0; k < 1024; ++k) {
    fringe.push_back({-1e-8, 30.0 * k});
    fringe.push_back({0.5, 30.0 * k + 10});
    fringe.push_back({0, 30.0 * k + 20});
  }
  fringe.push_back({-63.5, 30720});
  fringe.push_back({-63.5, 0});
  outlines = {{"circle", circle},
              {"star", star},
              {"comb", comb},
              {"comb turned", turned},
              {"comb slanted at 45 degrees", eighth},
              {"comb slanted, far from the origin", slanted},
              {"saw", saw},
              {"tangle", tangle},
              {"needles", needles},
              {"fringe", fringe}};
  for (const auto &[what, ring] : outlines) {
    SCOPED_TRACE(what);
    std::string why;
    const std::optional<SurfaceBoundary> b = SurfaceBoundary::Make(BoundaryKind::Outer, ring, &why);
    ASSERT_TRUE(b) << why;
    double south = ring[0].north, north = south, west = ring[0].east, east = west;
    for (const auto &p : ring) {
      south = std::min(south, p.north), north = std::max(north, p.north);
      west = std::min(west, p.east), east = std::max(east, p.east);
    }
    std::uniform_real_distribution<double> n(south - 5, north + 5), e(west - 5, east + 5);
    int wrong = 0, inside = 0;
    std::uniform_real_distribution<double> along(0, 1);
    for (int k = 0; k < 8000; ++k) {
      const auto &p = ring[k / 4 % ring.size()], &q = ring[(k / 4 + 1) % ring.size()];
      const double t = along(random);
      double qn = n(random), qe = e(random);
      switch (k % 4) {
      case 1: qn = p.north; break;
      case 2: qe = p.east; break;
      case 3:
        qn = k % 8 == 3 ? p.north : p.north + t * (q.north - p.north);
        qe = k % 8 == 3 ? p.east : p.east + t * (q.east - p.east);
        break;
      }
      const bool expected = InsideByEverySide(ring, qn, qe);
      wrong += b->Contains(qn, qe) != expected;
      inside += expected;
    }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(inside, 400); // the positions test both answers
  }
}

// Whether a position lies inside, by the outline's winding number about it: a count of another
// kind than the crossings east.
bool InsideByWinding(const Outline &ring, double n, double e) {
  int winding = 0;
  for (size_t k = 0; k < ring.size(); ++k) {
    const auto &[an, ae] = ring[k];
    const auto &[bn, be] = ring[(k + 1) % ring.size()];
    const double side = (be - ae) * (n - an) - (e - ae) * (bn - an);
    if (an <= n && bn > n && side > 0) ++winding;
    if (an > n && bn <= n && side < 0) --winding;
  }
  return winding != 0;
}

// A surface trimmed by a comb whose sides all span it (teeth a third of a cell apart, up, across
// and down, closed below the surface) keeps exactly the faces whose centroids the winding number
// puts inside; so does the comb turned a quarter, and an eighth (about a point near the middle,
// larger by the root of two, so that its teeth cross the whole surface and its sides pass no
// nearer than 1/113 to a centroid).
TEST(LandXMLBoundaries, AFineCombKeepsTheFacesInsideIt) {
  constexpr int kSide = 40, kTeeth = 60;
  for (const char *teeth : {"north", "east", "slanted"}) {
    SCOPED_TRACE(teeth);
    Outline comb;
    const auto place = [&](double across, double along) {
      const double middle = 19.53125;
      comb.push_back(teeth[0] == 'n'   ? std::make_pair(along, across)
                     : teeth[0] == 'e' ? std::make_pair(across, along)
                                       : std::make_pair(middle + along - across, along + across - middle));
    };
    // Teeth at multiples of 1/80 (written exactly), at least 1/240 from every centroid.
    const double step = 0.3375;
    for (int k = 0; k < kTeeth; ++k) {
      const double west = -0.9 + 2 * k * step;
      place(west, -0.5), place(west, kSide - 0.5), place(west + step, kSide - 0.5), place(west + step, -0.5);
    }
    place(kSide, -2), place(-1, -2);
    std::string pnts = "<Pnts>", faces = "<Faces>";
    const auto id = [](int i, int j) { return std::to_string(kSide * i + j + 1); };
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) pnts += "<P id=\"" + id(i, j) + "\">" + std::to_string(i) + " " + std::to_string(j) + " 1</P>";
    for (int i = 0; i + 1 < kSide; ++i)
      for (int j = 0; j + 1 < kSide; ++j)
        faces += "<F>" + id(i, j) + " " + id(i, j + 1) + " " + id(i + 1, j) + "</F><F>" + id(i, j + 1) + " " +
                 id(i + 1, j + 1) + " " + id(i + 1, j) + "</F>";
    ReadOutcome o = ReadDesignText(Design("<Surfaces><Surface name=\"S\"><SourceData><Boundaries>" +
                                          Boundary("bndType=\"outer\" edgeTrim=\"true\"", comb) +
                                          "</Boundaries></SourceData><Definition surfType=\"TIN\">" + pnts + "</Pnts>" +
                                          faces + "</Faces></Definition></Surface></Surfaces>"));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    const CIESurface &s = *o.data->GetDatasetAt(0)->GetSurfaceAt(0);
    std::vector<std::pair<double, double>> expected;
    for (int i = 0; i + 1 < kSide; ++i)
      for (int j = 0; j + 1 < kSide; ++j)
        for (const auto &[n, e] : {std::make_pair(i + 1 / 3.0, j + 1 / 3.0), std::make_pair(i + 2 / 3.0, j + 2 / 3.0)})
          if (InsideByWinding(comb, n, e)) expected.emplace_back(n, e);
    std::vector<std::pair<double, double>> kept = Centroids(s);
    ASSERT_EQ(expected.size(), kept.size());
    ASSERT_GT(kept.size(), 1000u);
    ASSERT_LT(kept.size(), 2000u);
    for (size_t f = 0; f < kept.size(); ++f) {
      EXPECT_NEAR(expected[f].first, kept[f].first, 1e-9) << f;
      EXPECT_NEAR(expected[f].second, kept[f].second, 1e-9) << f;
    }
  }
}

// A design whose only content is surfaces that their boundaries empty says so, not that it holds
// no surfaces.
TEST(LandXMLBoundaries, SurfacesEmptiedByTheirBoundariesAreNamedAsSuch) {
  const std::string away = Boundary("bndType=\"outer\" edgeTrim=\"true\"", Square(10, 10, 11, 11));
  TIESettings surfacesOnly;
  surfacesOnly.AddDataType(eIEDataSurfaces);
  struct Case {
    std::string surfaces;
    TIESettings settings;
    const char *text;
  } cases[] = {
      {GridSurface("S", away), AllContent(),
       "the design holds no points, lines or alignments, and its surface was emptied by its boundaries"},
      {GridSurface("S", away) + GridSurface("T", away), AllContent(),
       "the design holds no points, lines or alignments, and its 2 surfaces were emptied by their boundaries"},
      {GridSurface("S", away), surfacesOnly, "the design's surface was emptied by its boundaries"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ReadOutcome o = ReadDesignText(Design("<Surfaces>" + c.surfaces + "</Surfaces>"), c.settings);
    EXPECT_EQ(eIENothingFound, o.result);
    EXPECT_EQ(c.text, o.error);
  }
}

TEST(LandXMLBoundaries, AnOutlineNeedsAnArea) {
  using P = SurfaceBoundary::PlanPoint;
  struct Case {
    const char *what;
    std::vector<P> points;
    const char *why; // "" for a boundary
  } cases[] = {
      {"a triangle", {{0, 0}, {0, 1}, {1, 0}}, ""},
      {"a triangle closed by a repeat", {{0, 0}, {0, 1}, {1, 0}, {0, 0}}, ""},
      {"two points closed by a repeat", {{0, 0}, {0, 1}, {0, 0}}, "it has fewer than three points"},
      {"points on one line", {{0, 0}, {1, 1}, {2, 2}, {1, 1}}, "it encloses no area"},
      {"a point that is not finite", {{0, 0}, {0, 1}, {INFINITY, 0}}, "a point of it is not finite"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    const std::optional<SurfaceBoundary> b = SurfaceBoundary::Make(BoundaryKind::Void, c.points, &why);
    EXPECT_EQ(std::string(c.why), why);
    EXPECT_EQ(why.empty(), b.has_value());
    if (b) {
      EXPECT_TRUE(b->Contains(0.2, 0.2));
      EXPECT_FALSE(b->Contains(0.6, 0.6));
    }
  }
}

} // namespace
