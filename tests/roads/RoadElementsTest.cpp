// The road's lines and arcs (roads/RoadElements.cpp) against their geometry worked out apart, in
// long double from the element's start, azimuth, length and radius: the station and offset of
// positions before, along and beyond them and to either side, and the point at a station. Near
// the grid's origin and at national-grid coordinates, along a line of 10 km too (an error that
// grows with the distance along shows there). A line's answers also agree with those of
// CGeoLine's own GridStation and GridOffset, which the road's line gave before it kept its
// direction's cosine and sine (they measure the angle between the line's azimuth and the
// position's instead).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "tests/roads/RoadFixtures.h"

namespace {

using namespace roadfixtures;

struct PlanCase {
  const char *name;
  double north, east, azimuth, length;
  double radius; // 0 for a line
  geodef_Direction direction;
};

// A position given by its local station and offset on the element, worked out in long double,
// with the element's answers expected for it (from the position as rounded to doubles).
struct PlanTruth {
  CGeoPoint position;
  long double station, offset;
  long double heading; // the tangent's azimuth at the station
};

class PlanGeometry {
public:
  explicit PlanGeometry(const PlanCase &c) : m_c(c) {
    const long double a = c.azimuth, turn = c.direction == geodef_Right ? 1 : -1;
    m_cos = std::cos(a);
    m_sin = std::sin(a);
    if (c.radius > 0) {
      // The centre lies a radius to the right of a right turn, to the left of a left one.
      m_centreN = c.north + turn * c.radius * -m_sin;
      m_centreE = c.east + turn * c.radius * m_cos;
    }
  }

  // The point at station s and offset o (right positive).
  PlanTruth At(long double s, long double o) const {
    long double n, e;
    if (m_c.radius == 0) {
      n = m_c.north + s * m_cos - o * m_sin;
      e = m_c.east + s * m_sin + o * m_cos;
    } else {
      const long double turn = m_c.direction == geodef_Right ? 1 : -1;
      const long double heading = m_c.azimuth + turn * s / m_c.radius;
      // From the centre out along the radius at the station: a right turn's points to the
      // left of it (positive offsets) lie nearer the centre.
      const long double out = m_c.radius - turn * o;
      n = m_centreN + out * turn * std::sin(heading);
      e = m_centreE - out * turn * std::cos(heading);
    }
    PlanTruth t{CGeoPoint(static_cast<double>(n), static_cast<double>(e), 0.0), 0, 0, m_c.azimuth};
    Measure(t);
    return t;
  }

private:
  // The station and offset of the position as rounded.
  void Measure(PlanTruth &t) const {
    const long double pn = t.position.Northing(), pe = t.position.Easting();
    if (m_c.radius == 0) {
      const long double dn = pn - m_c.north, de = pe - m_c.east;
      t.station = dn * m_cos + de * m_sin;
      t.offset = de * m_cos - dn * m_sin;
      return;
    }
    const long double turn = m_c.direction == geodef_Right ? 1 : -1;
    const long double dn = pn - m_centreN, de = pe - m_centreE;
    // The heading of the tangent at the foot of the position's radius, and the angle swept
    // from the start to there (the cases keep within half a turn of the start).
    const long double heading = std::atan2(turn * dn, -turn * de);
    const long double pi = geo_pi;
    long double swept = turn * (heading - m_c.azimuth);
    while (swept < -pi) swept += 2 * pi;
    while (swept >= pi) swept -= 2 * pi;
    t.station = swept * m_c.radius;
    t.heading = heading;
    t.offset = turn * (m_c.radius - std::sqrt(dn * dn + de * de));
  }

  PlanCase m_c;
  long double m_cos = 0, m_sin = 0, m_centreN = 0, m_centreE = 0;
};

// Some units in the last place of the coordinates, and of the distance along.
double PlanRounding(const PlanCase &c, double s) {
  return 1e-11 + 4e-16 * (std::fabs(c.north) + std::fabs(c.east) + 4 * std::fabs(s));
}

} // namespace

TEST(RoadElements, LinesAndArcsAnswerAsTheirGeometryWorkedOutApart) {
  const PlanCase cases[] = {
      {"line near the origin", 1000, 2000, 0.3, 100, 0, geodef_Right},
      {"line due north", 5000, 3000, 0.0, 250, 0, geodef_Right},
      {"line of 10 km at national-grid coordinates", 6663103.15, 2487271.10, 4.0, 10000, 0, geodef_Right},
      {"sharp right arc", 5000, 3000, 1.1, 60, 50, geodef_Right},
      {"left arc", 5000, 3000, 5.9, 300, 500, geodef_Left},
      {"wide right arc at national-grid coordinates", 6663103.15, 2487271.10, 2.5, 1000, 5000, geodef_Right},
  };
  for (const PlanCase &c : cases) {
    SCOPED_TRACE(c.name);
    CGeoRoad road;
    road.SetPOBInfo(0, c.north, c.east, 20, false);
    ASSERT_TRUE(c.radius == 0 ? AddLine(road, c.length, c.azimuth)
                              : AddArc(road, c.radius, c.length, c.direction, c.azimuth));
    georoad_HorzElement &e = *road.HorzItems()[0].element;
    CGeoLine line;
    if (c.radius == 0) {
      double station, azimuth;
      CGeoPoint start;
      road.GetNthHorizontal(0, georoad_Line, station, start, azimuth, &line);
    }
    const PlanGeometry truth(c);
    for (const double along : {-0.2, -1e-9, 0.0, 0.1, 0.5, 0.999, 1.0, 1.2}) {
      const double s = along * c.length;
      for (const double o : {-20.0, -1.5, 0.0, 1e-7, 3.0, 20.0}) {
        SCOPED_TRACE(testing::Message() << "station " << s << " offset " << o);
        PlanTruth t = truth.At(s, o);
        const double tol = PlanRounding(c, s);
        double gotS, gotO, gotA;
        e.Deltas(t.position, 1e-4, gotS, gotO, gotA);
        EXPECT_NEAR(gotS, static_cast<double>(t.station), tol);
        EXPECT_NEAR(gotO, static_cast<double>(t.offset), tol);
        EXPECT_LT(geo_grid_divergence(gotA, geo_normalised_bearing(static_cast<double>(t.heading))), 1e-12);
        if (c.radius == 0) {
          EXPECT_EQ(gotA, c.azimuth);
          EXPECT_NEAR(gotS, line.GridStation(t.position), tol);
          EXPECT_NEAR(gotO, line.GridOffset(t.position), tol);
        }
      }
      // The point at the station is the one on the element.
      PlanTruth on = truth.At(s, 0);
      CGeoPoint p;
      e.Point(s, 1e-4, p);
      const double tol = PlanRounding(c, s);
      EXPECT_NEAR(p.Northing(), on.position.Northing(), tol);
      EXPECT_NEAR(p.Easting(), on.position.Easting(), tol);
    }
  }
}
