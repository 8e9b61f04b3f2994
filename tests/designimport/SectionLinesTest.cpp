// Between a section's points the road follows the design's own section line. Designs of one
// straight alignment with a straight-grade profile and a section line of one surface at two
// stations go through the main entry into a road file; at each section's station the road at 50
// offsets between every two neighbouring points of the line (both included) lies on the straight
// line between them, asked in rising, falling and random order. The lines are random (open and
// closed, one side and both, symmetric, crossing the centre line with and without a point there,
// starting away from it; heights relative to the profile and absolute; metres and feet), and the
// forms real designs have show as cases of their own. The layers of a corridor (closed areas, the
// open surfaces along their edges, links without a name) give each layer's top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DesignConversionTest.h"
#include "TempFolder.h"
#include "designimport/CXMLtoQX7R.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"

namespace {

// A point of a section line: its offset (left negative) and its height above the profile, in
// the design's units.
struct LinePoint {
  double offset, dz;
};

// One surface element of a section as the design writes it.
struct LineSurface {
  std::vector<LinePoint> points; // in the order written
  bool closed = false;           // an outline: closedArea="true", or its first point repeated
  bool repeatFirst = false;      // closed by repeating the first point
  const char *side = nullptr;    // the side attribute, when given
};

// A section: its surface elements, and the design's own line they give (the top of an outline),
// by offset.
struct LineSection {
  double station;
  std::vector<LineSurface> surfaces;
  std::vector<LinePoint> line;
};

// How the design writes its sections.
struct LineDesign {
  bool feet = false;        // imperial units
  bool relative = true;     // heights above the profile, else absolute
  bool pointLists = false;  // CrossSectSurf point lists, else DesignCrossSectSurf points
  std::vector<LineSection> sections;
  double base = 0;          // the profile at station 0; 0 for 100 units (330 in feet)
};

constexpr double kLineFoot = 0.3048;
// The alignment runs due north from (N 1000, E 2000) for 100 units; its profile rises 1 % from
// its base at station 0.
double LineProfile(const LineDesign &d, double station) {
  return (d.base != 0 ? d.base : d.feet ? 330 : 100) + 0.01 * station;
}

std::string LineDesignXml(const LineDesign &d) {
  std::string x = "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
                  "version=\"1.2\"><Units>" +
                  std::string(d.feet ? "<Imperial linearUnit=\"foot\"/>" : "<Metric linearUnit=\"meter\"/>") +
                  "</Units><Alignments><Alignment name=\"C\" staStart=\"0\" length=\"100\"><CoordGeom><Line>"
                  "<Start>1000 2000</Start><End>1100 2000</End></Line></CoordGeom><Profile><ProfAlign name=\"P\">"
                  "<PVI>0 " +
                  Number(LineProfile(d, 0)) + "</PVI><PVI>100 " + Number(LineProfile(d, 100)) +
                  "</PVI></ProfAlign></Profile><CrossSects>";
  for (const LineSection &s : d.sections) {
    x += "<CrossSect sta=\"" + Number(s.station) + "\">";
    for (const LineSurface &surface : s.surfaces) {
      std::vector<LinePoint> points = surface.points;
      if (surface.repeatFirst) points.push_back(points.front());
      std::string attributes = " name=\"Top\"";
      if (surface.side) attributes += std::string(" side=\"") + surface.side + "\"";
      if (surface.closed && !surface.repeatFirst) attributes += " closedArea=\"true\"";
      const auto height = [&](const LinePoint &p) {
        return Number(d.relative ? p.dz : LineProfile(d, s.station) + p.dz);
      };
      if (d.pointLists) {
        x += "<CrossSectSurf state=\"proposed\"" + attributes + "><PntList2D>";
        for (const LinePoint &p : points) x += Number(p.offset) + " " + height(p) + " ";
        x += "</PntList2D></CrossSectSurf>";
      } else {
        x += "<DesignCrossSectSurf" + attributes + ">";
        for (const LinePoint &p : points)
          x += "<CrossSectPnt>" + Number(p.offset) + " " + height(p) + "</CrossSectPnt>";
        x += "</DesignCrossSectSurf>";
      }
    }
    x += "</CrossSect>";
  }
  return x + "</CrossSects></Alignment></Alignments></LandXML>\n";
}

// The kinds of random section lines.
enum class LineKind {
  ThroughCentre,      // open, both sides, a point on the centre line
  Crossing,           // open, both sides, no point on the centre line
  RightFromCentre,    // open, the right side from the centre line
  LeftToCentre,       // open, the left side, ending on the centre line
  Away,               // open, one side, starting away from the centre line
  ClosedBoth,         // an outline across the centre line, starting anywhere, either way round
  ClosedOneSide,      // an outline on one side, from the centre line or away from it
  Symmetric,          // an outline symmetric about the centre line, its top without a centre point
  Halves,             // a left and a right element of one surface, each from the centre line
  Count
};

class LineGenerator {
public:
  explicit LineGenerator(unsigned seed) : m_random(seed) {}

  double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
  bool Coin() { return Between(0, 1) == 1; }

  // `count` points from `start` outward (direction -1 left, +1 right), from the height `dz`.
  std::vector<LinePoint> Walk(double start, int direction, int count, double dz) {
    std::vector<LinePoint> points;
    double offset = start;
    for (int i = 0; i < count; ++i) {
      points.push_back({offset, dz});
      offset += direction * Uniform(0.3, 3);
      dz += Uniform(-0.4, 0.4);
    }
    return points;
  }
  // A line across the centre line, left to right, with or without a point on it.
  std::vector<LinePoint> Across(bool centrePoint) {
    const double dz = Uniform(-1, 1);
    const int least = centrePoint ? 2 : 1;
    std::vector<LinePoint> left = Walk(centrePoint ? 0 : -Uniform(0.3, 2), -1, Between(least, 3), dz);
    std::vector<LinePoint> right =
        Walk(centrePoint ? 0 : Uniform(0.3, 2), 1, Between(least, 3), centrePoint ? dz : dz + Uniform(-0.3, 0.3));
    std::reverse(left.begin(), left.end());
    if (centrePoint) right.erase(right.begin());
    left.insert(left.end(), right.begin(), right.end());
    return left;
  }
  // The outline of a layer under the top (left to right): the bottom back at some depth, meeting
  // the top's ends straight below them or a little inside; started anywhere, run either way.
  LineSurface Outline(const std::vector<LinePoint> &top) {
    std::vector<LinePoint> ring = top;
    const double depth = Uniform(0.1, 0.8);
    const double inside = Coin() ? 0 : 0.001;
    for (size_t k = top.size(); k-- > 0;) {
      LinePoint p = top[k];
      if (k == 0) p.offset += inside;
      if (k + 1 == top.size()) p.offset -= inside;
      p.dz -= depth + Uniform(0, 0.2);
      ring.push_back(p);
    }
    if (Coin()) std::reverse(ring.begin(), ring.end());
    std::rotate(ring.begin(), ring.begin() + Between(0, static_cast<int>(ring.size()) - 1), ring.end());
    LineSurface s{ring, true, Coin()};
    return s;
  }

  LineSection Section(LineKind kind, double station, bool right) {
    LineSection s{station, {}, {}};
    const int out = right ? 1 : -1;
    const auto open = [&](std::vector<LinePoint> points, const char *side) {
      std::vector<LinePoint> written = points;
      if (Coin()) std::reverse(written.begin(), written.end());
      s.surfaces.push_back({written, false, false, side});
      s.line = points;
    };
    switch (kind) {
    case LineKind::ThroughCentre: open(Across(true), nullptr); break;
    case LineKind::Crossing: open(Across(false), nullptr); break;
    case LineKind::RightFromCentre: open(Walk(0, 1, Between(2, 4), Uniform(-1, 1)), Coin() ? "right" : nullptr); break;
    case LineKind::LeftToCentre: open(Walk(0, -1, Between(2, 4), Uniform(-1, 1)), Coin() ? "left" : nullptr); break;
    case LineKind::Away: open(Walk(out * Uniform(0.5, 3), out, Between(2, 4), Uniform(-1, 1)), nullptr); break;
    case LineKind::ClosedBoth: {
      s.line = Across(Coin());
      s.surfaces.push_back(Outline(s.line));
      break;
    }
    case LineKind::ClosedOneSide: {
      std::vector<LinePoint> top = Walk(Coin() ? 0 : out * Uniform(0.5, 3), out, Between(2, 4), Uniform(-1, 1));
      if (!right) std::reverse(top.begin(), top.end());
      s.line = top;
      s.surfaces.push_back(Outline(top));
      break;
    }
    case LineKind::Symmetric: {
      const double width = Uniform(2, 8), dz = Uniform(-1, 1), inner = Uniform(0.3, 0.9) * width,
                   drop = Uniform(-0.3, 0.3);
      const bool shoulders = Coin();
      s.line = shoulders ? std::vector<LinePoint>{{-width, dz + drop}, {-inner, dz}, {inner, dz}, {width, dz + drop}}
                         : std::vector<LinePoint>{{-width, dz}, {width, dz}};
      std::vector<LinePoint> ring = s.line;
      const double bottom = dz + std::min(0.0, drop) - 0.1;
      ring.push_back({width, bottom});
      ring.push_back({-width, bottom});
      s.surfaces.push_back({ring, true, Coin()});
      break;
    }
    case LineKind::Halves: {
      const double dz = Uniform(-1, 1);
      std::vector<LinePoint> left = Walk(0, -1, Between(2, 3), dz), right = Walk(0, 1, Between(2, 3), dz);
      const bool closed = Coin();
      for (const auto &[points, side] : {std::pair{left, "left"}, std::pair{right, "right"}}) {
        if (closed) {
          LineSurface outline = Outline(points.front().offset < points.back().offset
                                            ? points
                                            : std::vector<LinePoint>(points.rbegin(), points.rend()));
          outline.side = side;
          s.surfaces.push_back(outline);
        } else {
          s.surfaces.push_back({points, false, false, side});
        }
      }
      s.line.assign(left.rbegin(), left.rend());
      s.line.insert(s.line.end(), right.begin() + 1, right.end());
      break;
    }
    case LineKind::Count: break;
    }
    std::sort(s.line.begin(), s.line.end(), [](const LinePoint &a, const LinePoint &b) { return a.offset < b.offset; });
    return s;
  }

private:
  std::mt19937 m_random;
};

// The layers of a corridor as an export writes them: per side a closed area of each layer, and
// each link again as an open surface of two points, named after the layer where the link has a
// code and without a name where it has none. Surfaces of named layers on an alignment due north
// from (N 1000, E 2000) for 100 m whose profile is level at 10 m; heights above the profile.
struct LayerSurface {
  std::string name;
  const char *side; // "left", "right", or nullptr for none
  bool closed;
  std::vector<LinePoint> points;
};

std::string LayerDesignXml(const std::vector<std::pair<double, std::vector<LayerSurface>>> &sections) {
  std::string x = "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
                  "version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units><Alignments><Alignment name=\"C\" "
                  "staStart=\"0\" length=\"100\"><CoordGeom><Line><Start>1000 2000</Start><End>1100 2000</End></Line>"
                  "</CoordGeom><Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>100 10</PVI></ProfAlign></Profile>"
                  "<CrossSects>";
  for (const auto &[station, surfaces] : sections) {
    x += "<CrossSect sta=\"" + Number(station) + "\">";
    for (const LayerSurface &s : surfaces) {
      x += "<DesignCrossSectSurf name=\"" + s.name + "\"" + (s.side ? std::string(" side=\"") + s.side + "\"" : "") +
           (s.closed ? " closedArea=\"true\">" : ">");
      for (const LinePoint &p : s.points)
        x += "<CrossSectPnt>" + Number(p.offset) + " " + Number(p.dz) + "</CrossSectPnt>";
      x += "</DesignCrossSectSurf>";
    }
    x += "</CrossSect>";
  }
  return x + "</CrossSects></Alignment></Alignments></LandXML>\n";
}

// A point mirrored to the left (offsets negative) or kept on the right.
std::vector<LinePoint> OnSide(bool right, std::vector<LinePoint> points) {
  for (LinePoint &p : points) p.offset = right ? p.offset : -p.offset;
  return points;
}

struct LineQuery {
  double station, offset, expected; // the design's units, the expected elevation in metres
};

class SectionLines : public PluginHostTest {
protected:
  // Converts the design (into a fresh folder each time); the main entry's result. The texts it
  // sent are kept.
  int Convert(const std::string &xml) {
    out = std::make_unique<TempFolder>();
    WriteAll(design.File("design.xml"), xml);
    texts.messages.clear();
    CXMLtoQX7R entry;
    const std::u16string folder = out->Wide() + u"/";
    return entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), folder.c_str(), &texts);
  }

  // Converts the design and reads the road of its surface; false, with a failure, where either
  // fails.
  bool ConvertAndRead(const LineDesign &d, CGeoRoad &road) {
    const std::string xml = LineDesignXml(d);
    SCOPED_TRACE(xml);
    EXPECT_EQ(2, Convert(xml));
    georoad_Error error = georoad_NoError;
    const bool read = road.Read(out->WideFile("design_C_P_Top.rwx").c_str(), &error) == 1;
    EXPECT_TRUE(read) << error;
    return read;
  }

  // Expects the road of the design's surface to lie on the design's line at each section's
  // station: at 50 offsets between every two neighbouring points, within 1 mm, the queries in
  // rising, falling and random order.
  void ExpectRoadOnTheLines(const LineDesign &d, unsigned seed) {
    SCOPED_TRACE(LineDesignXml(d));
    CGeoRoad road;
    ASSERT_TRUE(ConvertAndRead(d, road));
    const double unit = d.feet ? kLineFoot : 1;
    std::vector<LineQuery> queries;
    for (const LineSection &s : d.sections)
      for (size_t k = 0; k + 1 < s.line.size(); ++k)
        for (int i = 0; i < 50; ++i) {
          const double t = i / 49.0;
          const LinePoint &a = s.line[k], &b = s.line[k + 1];
          queries.push_back({s.station, a.offset + t * (b.offset - a.offset),
                             (LineProfile(d, s.station) + a.dz + t * (b.dz - a.dz)) * unit});
        }
    std::vector<LineQuery> falling = queries, shuffled = queries;
    std::reverse(falling.begin(), falling.end());
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    CGeoRoadIterator iterator(&road);
    for (const auto &[what, order] : {std::pair{"rising", &queries}, std::pair{"falling", &falling},
                                      std::pair{"random", &shuffled}}) {
      SCOPED_TRACE(what);
      int failures = 0;
      for (const LineQuery &q : *order) {
        // The road heads north: right of it is east.
        CGeoPoint at((1000 + q.station) * unit, (2000 + q.offset) * unit, 0);
        const double z = iterator.Elevation(at);
        if (std::fabs(z - q.expected) <= 0.001) continue;
        ADD_FAILURE() << "station " << q.station << " offset " << q.offset << ": " << z << " where the design has "
                      << q.expected;
        if (++failures == 5) return;
      }
    }
  }

  // The road's elevation of the design's surface at each (station, offset), in the design's
  // units, in the order given (geo_null where it has none).
  std::vector<double> RoadElevations(const LineDesign &d, const std::vector<std::pair<double, double>> &at) {
    std::vector<double> z;
    CGeoRoad road;
    if (!ConvertAndRead(d, road)) return std::vector<double>(at.size(), geo_null);
    const double unit = d.feet ? kLineFoot : 1;
    CGeoRoadIterator iterator(&road);
    for (const auto &[station, offset] : at) {
      CGeoPoint p((1000 + station) * unit, (2000 + offset) * unit, 0);
      z.push_back(iterator.Elevation(p));
    }
    return z;
  }

  // Converts a design of corridor layers and reads the road of the surface, which must be the
  // only road written; false, with a failure, where any of it fails.
  bool ConvertLayers(const std::vector<std::pair<double, std::vector<LayerSurface>>> &sections,
                     const std::string &surface, CGeoRoad &road) {
    const std::string xml = LayerDesignXml(sections);
    SCOPED_TRACE(xml);
    EXPECT_EQ(2, Convert(xml));
    const std::string file = "design_C_P_" + surface + ".rwx";
    EXPECT_EQ((std::set<std::string>{"design.pjx", file}), out->Entries());
    georoad_Error error = georoad_NoError;
    const bool read = road.Read(out->WideFile(file).c_str(), &error) == 1;
    EXPECT_TRUE(read) << error;
    return read;
  }

  struct TextRecorder : CIECallback {
    std::vector<std::string> messages;
    void operator()(CIEMessageDefs *m) override {
      if (m->kind == eMsgText && !m->text.IsEmpty()) messages.push_back(m->text.ToUtf8());
    }
  };

  TempFolder design;
  std::unique_ptr<TempFolder> out;
  TextRecorder texts;
};

TEST_F(SectionLines, TheRoadFollowsRandomSectionLinesBetweenTheirPoints) {
  constexpr int kKinds = static_cast<int>(LineKind::Count);
  for (unsigned seed = 0; seed < 4 * kKinds; ++seed) {
    const LineKind kind = static_cast<LineKind>(seed % kKinds);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", kind " << static_cast<int>(kind));
    LineGenerator g(seed);
    LineDesign d;
    d.feet = (seed / kKinds) % 2 == 1;
    d.relative = g.Coin();
    d.pointLists = g.Coin();
    const bool right = g.Coin();
    for (double station : {20.0, 70.0}) d.sections.push_back(g.Section(kind, station, right));
    ExpectRoadOnTheLines(d, seed);
  }
}

// The forms the design packages write, each with its own numbers.
TEST_F(SectionLines, TheFormsRealDesignsHave) {
  const auto twice = [](LineSurface surface, std::vector<LinePoint> line) {
    return std::vector<LineSection>{{20, {surface}, line}, {70, {surface}, line}};
  };
  const struct Case {
    const char *what;
    bool feet, relative, pointLists;
    std::vector<LineSection> sections;
    double base = 0;
  } cases[] = {
      // A datum at -0.3 from -5 to 5 m, and a ground line at 109 ft from -10 to 10 ft with the
      // profile at 111 ft (and 0.5 ft higher at the second section): no point on the centre line.
      {"a datum crossing the centre line", false, true, false,
       twice({{{-5, -0.3}, {5, -0.3}}}, {{-5, -0.3}, {5, -0.3}})},
      {"a ground line in feet crossing the centre line", true, false, true,
       {{20, {{{{-10, -2.2}, {10, -2.2}}}}, {{-10, -2.2}, {10, -2.2}}},
        {70, {{{{-10, -2.7}, {10, -2.7}}}}, {{-10, -2.7}, {10, -2.7}}}},
       111},
      // A closed area symmetric about the centre line: its top runs across it.
      {"a symmetric closed area", false, true, false,
       twice({{{-5, 0}, {5, 0}, {5, -0.1}, {-5, -0.1}}, false, true}, {{-5, 0}, {5, 0}})},
      // An outline that starts at its outer corner, along its bottom.
      {"an outline from its outer corner", true, true, false,
       twice({{{12, -0.24}, {11.999, -0.91}, {0, -0.67}, {0, 0}}, true}, {{0, 0}, {12, -0.24}})},
      // A surface on the left only, whose last point is on the centre line.
      {"a left side ending on the centre line", false, false, false,
       twice({{{-5, -0.1}, {0, 0}}}, {{-5, -0.1}, {0, 0}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LineDesign d{c.feet, c.relative, c.pointLists, c.sections, c.base};
    ExpectRoadOnTheLines(d, 7);
  }
}

// However a design lists a surface's points, the road is the one of the surface listed plainly
// (from the left to the right, each point once), at its sections and between them: the centre,
// the right edge and the left edge (the form of the national profile's and LandXML 2.0's
// samples), which keeps its crown; each side outward, the right one first, without a point on
// the centre line; and each point listed twice at one section and once at the next.
TEST_F(SectionLines, EveryListingOfASurfaceGivesTheRoadOfItsPlainListing) {
  // The surface at stations 20 and 70, each as the plain listing gives it and as the listing
  // under test writes it.
  struct Listing {
    const char *what;
    std::vector<LinePoint> plain20, plain70, listed20, listed70;
  };
  const auto twice = [](const std::vector<LinePoint> &points) {
    std::vector<LinePoint> out;
    for (const LinePoint &p : points) out.insert(out.end(), {p, p});
    return out;
  };
  const std::vector<LinePoint> kerbs20{{-5, -0.1}, {-3, -0.06}, {0, 0}, {3, -0.06}, {5, -0.1}};
  const Listing listings[] = {
      {"the centre, the right edge and the left edge", {{-3.5, -0.07}, {0, 0}, {3.5, -0.07}},
       {{-3.5, -0.05}, {0, 0}, {3.5, -0.09}}, {{0, 0}, {3.5, -0.07}, {-3.5, -0.07}},
       {{0, 0}, {3.5, -0.09}, {-3.5, -0.05}}},
      {"each side outward, the right first", {{-6, 0.1}, {-4, 0.2}, {2, -0.1}, {5, -0.2}},
       {{-6, 0}, {-4, 0.1}, {2, 0}, {5, -0.3}}, {{2, -0.1}, {5, -0.2}, {-4, 0.2}, {-6, 0.1}},
       {{2, 0}, {5, -0.3}, {-4, 0.1}, {-6, 0}}},
      {"each point twice at one section", kerbs20, {{-5, -0.3}, {-3, -0.05}, {0, 0}, {3, -0.05}, {5, -0.3}},
       twice(kerbs20), {{-5, -0.3}, {-3, -0.05}, {0, 0}, {3, -0.05}, {5, -0.3}}},
  };
  std::vector<std::pair<double, double>> at;
  for (double station : {20.0, 20.12, 21.0, 33.0, 45.0, 69.5, 70.0})
    for (double offset = -6; offset <= 6; offset += 0.25) at.emplace_back(station, offset);
  // Absolute heights, the profile at 12.75 at the first section.
  const auto design = [](const std::vector<LinePoint> &at20, const std::vector<LinePoint> &at70) {
    LineDesign d{false, false, false, {{20, {{at20}}, {}}, {70, {{at70}}, {}}}, 12.55};
    return d;
  };
  for (const Listing &l : listings) {
    SCOPED_TRACE(l.what);
    const std::vector<double> plain = RoadElevations(design(l.plain20, l.plain70), at);
    const std::vector<double> listed = RoadElevations(design(l.listed20, l.listed70), at);
    ASSERT_EQ(plain.size(), listed.size());
    int failures = 0;
    for (size_t k = 0; k < at.size() && failures < 5; ++k) {
      if (geo_is_null(plain[k]) ? geo_is_null(listed[k]) : std::fabs(plain[k] - listed[k]) <= 1e-9) continue;
      ADD_FAILURE() << "station " << at[k].first << " offset " << at[k].second << ": " << listed[k]
                    << " where the plain listing gives " << plain[k];
      ++failures;
    }
  }
  // The crown of the first listing, 1.75 m out at the first section: half way down to its edge.
  const std::vector<double> crown = RoadElevations(design(listings[0].listed20, listings[0].listed70), {{20, 1.75}});
  EXPECT_NEAR(12.715, crown[0], 1e-9);
}

// Where two elements meet at an angle, a position inside the bend (where the stretches before and
// after it overlap in plan) belongs to the stretch it lies nearer to, so that the road there takes
// that stretch's sections. A text per bend names each bend into whose overlap a design section
// reaches on the inner side, once for all the alignment's surfaces.
TEST_F(SectionLines, ATextNamesEachBendWithSectionsInside) {
  // An alignment from station 200 due north for 75.656 m, then on for 50 m turned by `turn`
  // degrees (right positive), its profile at 100 m; its sections of the surfaces given, each
  // "station: offset elevation ..." from the left to the right.
  struct Section {
    double station;
    std::vector<LinePoint> points;
    const char *surface = "Top";
  };
  const auto alignment = [](const std::string &name, double turn, double rounding,
                            const std::vector<Section> &sections) {
    const double a = turn * std::numbers::pi / 180;
    std::string x = "<Alignment name=\"" + name + "\" staStart=\"200\"><CoordGeom><Line><Start>1000 2000</Start>"
                    "<End>1075.656 2000</End></Line><Line><Start>1075.656 2000</Start><End>" +
                    Number(1075.656 + 50 * std::cos(a)) + " " + Number(2000 + 50 * std::sin(a) + rounding) +
                    "</End></Line></CoordGeom><Profile><ProfAlign name=\"P\"><PVI>200 100</PVI><PVI>400 100</PVI>"
                    "</ProfAlign></Profile><CrossSects>";
    for (const Section &s : sections) {
      x += "<CrossSect sta=\"" + Number(s.station) + "\"><DesignCrossSectSurf name=\"" + s.surface + "\">";
      for (const LinePoint &p : s.points)
        x += "<CrossSectPnt>" + Number(p.offset) + " " + Number(100 + p.dz) + "</CrossSectPnt>";
      x += "</DesignCrossSectSurf></CrossSect>";
    }
    return x + "</CrossSects></Alignment>";
  };
  const std::vector<LinePoint> lane{{-3.5, -0.07}, {0, 0}, {3.5, -0.07}}, rightOnly{{0, 0}, {3.5, -0.07}};
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
      "<Units><Metric linearUnit=\"meter\"/></Units><Alignments>" +
      // A section 0.5 mm after a 41-degree kink to the right, of two surfaces: one text.
      alignment("A1", 41, 0, {{230, lane}, {275.6565, lane}, {275.6565, lane, "Base"}, {300, lane}}) +
      // Sections farther from the kink than their width reaches into the overlap (3.04 m).
      alignment("A2", 41, 0, {{272.5, lane}, {278.7, lane}}) +
      // A kink to the left: a section on its right (outer) side only lies outside; one with a
      // left side 2 m before the kink reaches 0.79 m past the junction.
      alignment("A3", -41, 0, {{275.656, rightOnly}, {300, lane}}) +
      alignment("A4", -41, 0, {{273.656, lane}}) +
      // A kink of 6 degrees with a section at the junction; a design's rounding of a straight
      // run (1e-7 m over 50 m) with a section as wide as 20 m there.
      alignment("A5", 6, 0, {{275.656, {{-10, -0.2}, {0, 0}, {10, -0.2}}}}) +
      alignment("A6", 0, 1e-7, {{275.656, {{-20, -0.4}, {0, 0}, {20, -0.4}}}}) +
      "</Alignments></LandXML>\n";
  SCOPED_TRACE(xml);
  ASSERT_EQ(2, Convert(xml));
  std::vector<std::string> bends;
  for (const std::string &t : texts.messages)
    if (t.find(" bends by ") != std::string::npos) bends.push_back(t);
  EXPECT_EQ((std::vector<std::string>{
                "alignment \"A1\" bends by 41 degrees at 275.656; inside the bend the road takes the nearer "
                "stretch's sections",
                "alignment \"A4\" bends by 41 degrees at 275.656; inside the bend the road takes the nearer "
                "stretch's sections",
                "alignment \"A5\" bends by 6 degrees at 275.656; inside the bend the road takes the nearer "
                "stretch's sections"}),
            bends);
}

// Where a surface starts away from the centre line (a curb, a sidewalk), the road runs straight
// from the profile to the design's first point: one text per road says from which offset on each
// side the heights are the design's own (the largest first offset of its sections), in metres.
TEST_F(SectionLines, ATextSaysWhereTheDesignsHeightsBegin) {
  const struct Case {
    const char *what;
    bool feet;
    std::vector<LineSection> sections;
    std::vector<std::string> texts;
  } cases[] = {
      {"the left side away, the right from the centre line", false,
       {{20, {{{{-2, -0.05}, {-4, -0.1}}, false, false, "left"}, {{{0, 0}, {3, -0.06}}, false, false, "right"}}, {}},
        {70, {{{{-2.5, -0.05}, {-4, -0.1}}, false, false, "left"}, {{{0, 0}, {3, -0.06}}, false, false, "right"}}, {}}},
       {"road \"C_P_Top\": the design's heights begin 2.500 m out on the left and at the centre line on the right; "
        "nearer the centre line the road runs straight from the profile to the design's first point"}},
      {"a curb on the right only, in feet", true,
       {{20, {{{{12, -0.24}, {13.5, -0.33}, {13.5417, 0.42}}}}, {}},
        {70, {{{{12, -0.24}, {13.5, -0.33}, {13.5417, 0.42}}}}, {}}},
       {"road \"C_P_Top\": the design's heights begin 3.658 m out on the right (it has none on the left); nearer "
        "the centre line the road runs straight from the profile to the design's first point"}},
      {"from the centre line on both sides", false,
       {{20, {{{{-3, -0.06}, {0, 0}, {3, -0.06}}}}, {}}, {70, {{{{-3, -0.06}, {0, 0}, {3, -0.06}}}}, {}}},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LineDesign d{c.feet, true, false, c.sections};
    ASSERT_EQ(2, Convert(LineDesignXml(d)));
    std::vector<std::string> roadTexts;
    for (const std::string &t : texts.messages)
      if (t.rfind("road \"", 0) == 0) roadTexts.push_back(t);
    EXPECT_EQ(c.texts, roadTexts);
  }
}

// A layer's road on each side is the top of its closed area there: the open surfaces of its name
// (its edges) and the links without a name are passed over, on both sides and on either alone, in
// either document order, and a text says so; the road's two halves agree at the crown, and no
// road is named after nothing.
TEST_F(SectionLines, ACorridorLayerIsTheTopOfItsClosedArea) {
  for (const std::vector<bool> &sides : {std::vector<bool>{false, true}, {false}, {true}}) {
    std::vector<LayerSurface> written;
    for (bool right : sides) {
      const char *side = right ? "right" : "left";
      written.push_back({"L", side, true, OnSide(right, {{0, 0}, {4, -0.2}, {4, -0.5}, {0, -0.3}, {0, 0}})});
      written.push_back({"L", side, false, OnSide(right, {{4, -0.5}, {0, -0.3}})});
      written.push_back({"", side, false, {{0, 0}, {0, -0.3}}});
    }
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(reversed ? "the document's order reversed" : "each side's area, edge and link");
      std::vector<LayerSurface> surfaces = written;
      if (reversed) std::reverse(surfaces.begin(), surfaces.end());
      CGeoRoad road;
      ASSERT_TRUE(ConvertLayers({{50, surfaces}}, "L", road));
      CGeoRoadIterator iterator(&road);
      // The layer's top: 9.90 m at 2 m out on each of its sides; at the crown one height from
      // either half (a side without the layer has the crown's level millimetre).
      std::vector<double> offsets{-0.001, 0.0, 0.001};
      for (bool right : sides)
        for (double out : {1.0, 2.0, 4.0}) offsets.push_back(right ? out : -out);
      for (double offset : offsets) {
        CGeoPoint at(1050, 2000 + offset, 0);
        const bool layer = std::find(sides.begin(), sides.end(), offset > 0) != sides.end();
        EXPECT_NEAR(layer ? 10 - 0.05 * std::fabs(offset) : 10, iterator.Elevation(at), 1e-6) << "offset " << offset;
      }
      const int n = static_cast<int>(sides.size());
      std::vector<std::string> layers;
      for (const std::string &t : texts.messages)
        if (t.find("passed over") != std::string::npos) layers.push_back(t);
      EXPECT_EQ((std::vector<std::string>{
                    "alignment \"C\": the cross-section surface \"L\": " + std::to_string(n) +
                        (n == 1 ? " open part" : " open parts") + " beside its closed areas (their edges) passed "
                        "over at 1 station",
                    "alignment \"C\": " + std::to_string(n) +
                        (n == 1 ? " cross-section surface" : " cross-section surfaces") +
                        " without a name beside named ones passed over at 1 station"}),
                layers);
    }
  }
}

// A link coded like its layer (named after it) from the centre line to the layer's area on one
// side, written without a side: its point on the centre line is no part of the layer on either
// side where a side has a closed area of the name. The other side's area then runs from the
// profile at the centre line (a straight line to its first point, 3 m out); the layer on the
// link's side only (a one-sided corridor) reads its own top on the centre line, where it begins
// there, else the profile, and a side without the layer has nothing. Without a closed area the
// link's point is the layer's there. Each in both document orders.
TEST_F(SectionLines, ALinkToOneSidesAreaLeavesTheOtherSidesAreaItsOwnTop) {
  const LayerSurface link{"K", nullptr, false, {{0, -0.6}, {-3, -0.4}}};
  const auto area = [](bool right) {
    return LayerSurface{"K", right ? "right" : "left", true, OnSide(right, {{3, -0.1}, {4, -0.1}, {4, -0.4}, {3, -0.4}})};
  };
  const double none = geo_null;
  const struct Case {
    const char *what;
    std::vector<LayerSurface> surfaces;
    std::vector<std::pair<double, double>> heights; // (offset, the road's height) at station 50
  } cases[] = {
      // The profile on the centre line, half the way to the top's 9.90 at 1.5 m out on either side
      // (where the link's point gave 9.40 and 9.65 on the right).
      {"a closed area on each side",
       {area(false), area(true), link},
       {{-4, 9.9}, {-3, 9.9}, {-1.5, 9.95}, {0, 10}, {1.5, 9.95}, {3, 9.9}, {4, 9.9}}},
      // The left is the link and the right the top of its area: the link's point stays on the
      // left alone.
      {"a closed area on the other side only",
       {area(true), link},
       {{-3, 9.6}, {-1.5, 9.5}, {-0.001, 9.4 + 0.2 / 3000}, {1.5, 9.95}, {3, 9.9}, {4, 9.9}}},
      // The link an edge of the one area: the profile's 10.0 on the centre line, where the link's
      // point gave 9.40 (on the left: its point went to the right, whence the road reads the
      // centre line; on the right: it went to the left's first millimetre).
      {"a closed area on the link's side only",
       {area(false), link},
       {{-4, 9.9}, {-3, 9.9}, {-1.5, 9.95}, {0, 10}, {1.5, none}}},
      {"a closed area on the link's side only, on the right",
       {area(true), LayerSurface{"K", nullptr, false, {{0, -0.6}, {3, -0.4}}}},
       {{-1.5, none}, {-0.0005, none}, {0, 10}, {1.5, 9.95}, {3, 9.9}, {4, 9.9}}},
      // A corridor with one side taken out: the layer 25 mm thick from the centre line, the link
      // along its bottom. Its top on the centre line, where the link gave 9.975.
      {"a layer from the centre line on the link's side only",
       {{"K", "left", true, {{0, 0}, {-3.5, -0.07}, {-3.5, -0.095}, {0, -0.025}}},
        {"K", nullptr, false, {{0, -0.025}, {-3.5, -0.095}}}},
       {{-3.5, 9.93}, {-1.75, 9.965}, {0, 10}, {0.0005, 10}, {1.5, none}}},
      // Without a closed area the link's point on the centre line is the layer's there on both
      // sides: the right runs from it to the first point of an open part of the name.
      {"open parts only",
       {{"K", "right", false, {{3, -0.1}, {4, -0.1}}}, link},
       {{-3, 9.6}, {-1.5, 9.5}, {0, 9.4}, {1.5, 9.65}, {3, 9.9}, {4, 9.9}}},
  };
  for (const Case &c : cases)
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (reversed ? ", the document's order reversed" : ""));
      std::vector<LayerSurface> surfaces = c.surfaces;
      if (reversed) std::reverse(surfaces.begin(), surfaces.end());
      CGeoRoad road;
      ASSERT_TRUE(ConvertLayers({{50, surfaces}}, "K", road));
      CGeoRoadIterator iterator(&road);
      for (const auto &[offset, height] : c.heights) {
        CGeoPoint at(1050, 2000 + offset, 0);
        const double z = iterator.Elevation(at);
        if (geo_is_null(height)) EXPECT_TRUE(geo_is_null(z)) << "offset " << offset << ": " << z;
        else EXPECT_NEAR(height, z, 1e-6) << "offset " << offset;
      }
    }
}

// The parts of one name on one side join in order of offset, each keeping its own points: the
// tops of a layer's closed areas under the lane and under the curb (their edges passed over), and
// open surfaces end to end, where a part that lies over an earlier one in offset is passed over
// and named. Each in both document orders; the road of the design's own lines between points.
TEST_F(SectionLines, PartsOfOneNameJoinInOrderOfOffset) {
  const struct Case {
    const char *what;
    std::vector<LayerSurface> surfaces; // at stations 20 and 70
    std::vector<LinePoint> right;       // the road's line on the right, by offset (the left: 2 % down)
    std::vector<std::string> texts;     // the same in either order, but for the overlap's first
  } cases[] = {
      {"a layer's closed areas under the lane and under the curb",
       {{"SubBase", "left", true, {{0, -0.3}, {-3.5, -0.37}, {-3.5, -0.6}, {0, -0.53}}},
        {"SubBase", "right", true, {{3.5, -0.6}, {0, -0.53}, {0, -0.3}, {3.5, -0.37}}},
        {"SubBase", "right", false, {{3.5, -0.6}, {0, -0.53}}},
        {"SubBase", "right", true, {{4.2, -0.8}, {3.6, -0.8}, {3.6, -0.5}, {4.2, -0.4}, {4.2, -0.8}}},
        {"SubBase", "right", false, {{4.2, -0.8}, {3.6, -0.8}}}},
       {{0, -0.3}, {3.5, -0.37}, {3.6, -0.5}, {4.2, -0.4}},
       {"alignment \"C\": the cross-section surface \"SubBase\": its parts on one side are joined in order of "
        "offset, each keeping its own points, at 2 stations; 4 open parts beside its closed areas (their edges) "
        "passed over at 2 stations"}},
      {"open surfaces end to end, one lying over another",
       {{"T", nullptr, false, {{-3, -0.06}, {0, 0}}},
        {"T", "right", false, {{0, 0}, {3, -0.06}}},
        {"T", "right", false, {{2, -0.5}, {5, -0.6}}},
        {"T", "right", false, {{5, 0.1}, {3, -0.06}}}},
       {{0, 0}, {3, -0.06}, {5, 0.1}},
       {"alignment \"C\": the cross-section surface \"T\": its parts on one side are joined in order of offset, "
        "each keeping its own points, at 2 stations; 2 parts that lie over an earlier one in offset passed over "
        "(the first at station 20.000 m on the right, from "}},
  };
  for (const Case &c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (reversed ? ", the document's order reversed" : ""));
      std::vector<LayerSurface> surfaces = c.surfaces;
      if (reversed) std::reverse(surfaces.begin(), surfaces.end());
      CGeoRoad road;
      ASSERT_TRUE(ConvertLayers({{20, surfaces}, {70, surfaces}}, surfaces.front().name, road));
      CGeoRoadIterator iterator(&road);
      for (double station : {20.0, 45.0, 70.0})
        for (size_t k = 0; k + 1 < c.right.size(); ++k)
          for (int i = 0; i <= 10; ++i) {
            const LinePoint &a = c.right[k], &b = c.right[k + 1];
            const double t = i / 10.0, offset = a.offset + t * (b.offset - a.offset);
            CGeoPoint at(1000 + station, 2000 + offset, 0);
            EXPECT_NEAR(10 + a.dz + t * (b.dz - a.dz), iterator.Elevation(at), 1e-6)
                << "station " << station << " offset " << offset;
          }
      // The left side and the crown.
      const double crown = 10 + c.right.front().dz;
      for (double offset : {-0.001, 0.0, -1.0}) {
        CGeoPoint at(1045, 2000 + offset, 0);
        EXPECT_NEAR(crown - 0.02 * std::fabs(offset), iterator.Elevation(at), 1e-6) << "offset " << offset;
      }
      std::vector<std::string> joined;
      for (const std::string &t : texts.messages)
        if (t.find("the cross-section surface") != std::string::npos) joined.push_back(t);
      ASSERT_EQ(c.texts.size(), joined.size());
      for (size_t k = 0; k < joined.size(); ++k) EXPECT_EQ(0u, joined[k].find(c.texts[k])) << joined[k];
    }
  }
}

// A section whose surfaces have no name gives them the road it gave before: a road named after
// nothing, without a text; so does one beside a named surface that gives no points there.
TEST_F(SectionLines, ASectionOfSurfacesWithoutANameOnlyKeepsItsRoad) {
  const LayerSurface unnamed{"", nullptr, false, {{-3, -0.06}, {0, 0}, {3, -0.06}}};
  for (const std::vector<LayerSurface> &surfaces :
       {std::vector<LayerSurface>{unnamed}, {{"X", nullptr, false, {}}, unnamed}}) {
    SCOPED_TRACE(surfaces.size() == 1 ? "alone" : "beside a named surface without points");
    CGeoRoad road;
    ASSERT_TRUE(ConvertLayers({{20, surfaces}, {70, surfaces}}, "", road));
    CGeoRoadIterator iterator(&road);
    for (double offset : {-3.0, -1.5, 0.0, 1.5, 3.0}) {
      CGeoPoint at(1045, 2000 + offset, 0);
      EXPECT_NEAR(10 - 0.02 * std::fabs(offset), iterator.Elevation(at), 1e-6) << "offset " << offset;
    }
    for (const std::string &t : texts.messages) EXPECT_EQ(std::string::npos, t.find("passed over")) << t;
  }
}
} // namespace
