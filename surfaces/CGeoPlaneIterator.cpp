// The design plane's evaluator.
#include "surfaces/CGeoPlaneIterator.h"

#include <algorithm>
#include <cmath>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoSection.h"

namespace {

// Offsets smaller than this are ignored.
constexpr double kOffsetThreshold = 0.0005;
// A position within this of the perimeter counts as inside.
constexpr double kPerimeterBand = 1e-6;
// Tolerance of the crossings of a section line with the perimeter's edges.
constexpr double kCrossingTolerance = 0.01;
// Tolerance of the profile points (and of crossings at one offset).
constexpr double kProfileTolerance = 0.0001;
// User value of the profile point at the end of a line that stays on the plane.
constexpr uint32_t kEndOfLine = 0x10000000;

constexpr geo_nee kNullNee{geo_null, geo_null, geo_null};

} // namespace

CGeoPlaneIterator::CGeoPlaneIterator()
    : m_plane(nullptr), m_offset(0.0), m_A(geo_null), m_B(geo_null), m_C(geo_null), m_D(geo_null), m_useful(false) {}

CGeoPlaneIterator::CGeoPlaneIterator(CGeoPlane *plane, double offset) : CGeoPlaneIterator() {
  Set(plane);
  SetAdditionalOffset(offset);
}

void CGeoPlaneIterator::Set(CGeoPlane *plane) {
  m_plane = plane;
  if (!plane) return;
  m_vertices.clear();
  CGeoPolyLine &perimeter = plane->Perimeter();
  m_vertices.reserve(perimeter.GetSize());
  for (int i = 0; i < perimeter.GetSize(); ++i) {
    geo_nee v;
    perimeter.GetAt(i).GetGrid(v);
    m_vertices.push_back(v);
  }

  plane->GetPlaneParameters(m_A, m_B, m_C, m_D);
  const geo_nee &p = plane->PointOnSurface();
  if (std::fabs(m_offset) >= kOffsetThreshold) {
    if (plane->Method() == geoplane_Flat && !geo_is_null(m_D))
      m_D += m_offset;
    else if (plane->Method() == geoplane_Sloping && !geo_is_null(p.elevation))
      m_D = -(m_A * p.easting + m_B * p.northing + m_C * (p.elevation + m_offset));
  }
  // A plane that is not useful (no plane yet, or a sloping plane with an unset input that
  // kept an old or unset equation) is not evaluated.
  m_useful = plane->IsAUsefulSurface() && !geo_is_null(m_A) && !geo_is_null(m_B) && !geo_is_null(m_C) &&
             !geo_is_null(m_D) && m_C != 0.0;
}

void CGeoPlaneIterator::SetAdditionalOffset(double offset) {
  m_offset = offset;
  Set(m_plane);
}

double CGeoPlaneIterator::PlaneElevation(double northing, double easting) const {
  return -(m_A * easting + m_B * northing + m_D) / m_C;
}

bool CGeoPlaneIterator::InsidePerimeter(const geo_nee &p) const {
  if (m_vertices.empty()) return true;
  return geo_point_in_poly_2(static_cast<int>(m_vertices.size()), m_vertices.data(), &p, kPerimeterBand) != 0;
}

double CGeoPlaneIterator::Elevation(CGeoPoint &point) {
  CGeoPoint result;
  double along, across;
  Intersection(point, 0.0, result, along, across);
  return result.Elevation();
}

void CGeoPlaneIterator::Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                                     double &slopeAcross) {
  const geo_nee p = point.Grid();
  result = point;
  result.SetGrid(kNullNee);
  if (geo_is_null(p.northing) || geo_is_null(p.easting) || geo_is_null(p.elevation)) return;
  if (!m_plane || !m_useful) return;
  if (!InsidePerimeter(p)) return;

  const double z = PlaneElevation(p.northing, p.easting);
  result.SetGrid(p.northing, p.easting, z);
  slopeAlong = std::atan(PlaneElevation(p.northing + std::cos(azimuth), p.easting + std::sin(azimuth)) - z);
  const double across = azimuth + geo_half_pi;
  slopeAcross = std::atan(PlaneElevation(p.northing + std::cos(across), p.easting + std::sin(across)) - z);
}

void CGeoPlaneIterator::Section(CGeoSection &section) {
  if (!m_plane) return;
  CGeoPoint startPoint(section.Start());
  CGeoPoint endPoint(section.End());
  const double startElevation = Elevation(startPoint);
  const double endElevation = Elevation(endPoint);
  section.Start().elevation = startElevation;
  const double length = section.Length();

  // The offsets where the line crosses the perimeter, after its start. A line through a
  // vertex meets both edges there: crossings at one offset count once.
  std::vector<double> crossings;
  const size_t n = m_vertices.size();
  if (n > 0) {
    CGeoLine line(section.Start(), section.End());
    for (size_t i = 0; i < n; ++i) {
      const geo_nee &a = m_vertices[i];
      const geo_nee &b = m_vertices[(i + 1) % n];
      if (!geo_lines_cross(section.Start(), section.End(), a, b)) continue;
      CGeoLine edge(a, b);
      double station = geo_null;
      CGeoPoint hit;
      if (!line.Intersection(edge, station, hit, kCrossingTolerance)) continue;
      if (geo_is_null(station) || !(station > 0.0)) continue;
      crossings.push_back(std::min(station, length));
    }
    std::sort(crossings.begin(), crossings.end());
    std::vector<double> merged;
    for (double c : crossings)
      if (merged.empty() || c - merged.back() >= kProfileTolerance) merged.push_back(c);
    crossings.swap(merged);
    // A crossing at the end is the end point itself when the end lies on the plane.
    if (!geo_is_null(endElevation))
      while (!crossings.empty() && crossings.back() >= length - kProfileTolerance) crossings.pop_back();
  }

  // The line falls into pieces between its start, the crossings and its end; a piece lies on
  // the plane when its middle lies inside the perimeter, and the first and last pieces only
  // when the start and the end have elevations on the plane (a point without an elevation
  // counts as outside; without a perimeter only the end matters). Deciding by the pieces, not by alternating at each crossing, keeps the
  // types right where the line only touches the perimeter at a vertex.
  const size_t pieces = crossings.size() + 1;
  auto pieceOnPlane = [&](size_t k) {
    const double from = k == 0 ? 0.0 : crossings[k - 1];
    const double to = k + 1 == pieces ? length : crossings[k];
    if (k == 0 && geo_is_null(startElevation) && n > 0) return false;
    if (k + 1 == pieces && geo_is_null(endElevation)) return false;
    geo_nee mid;
    geo_grid_follow(section.Start(), section.Azimuth(), (from + to) / 2, 0.0, mid);
    return InsidePerimeter(mid);
  };
  std::vector<bool> onPlane(pieces);
  for (size_t k = 0; k < pieces; ++k) onPlane[k] = pieceOnPlane(k);

  bool added = false;
  for (size_t k = 0; k + 1 < pieces; ++k) {
    // A crossing between two pieces off the plane (a touch from outside) adds nothing.
    if (!onPlane[k] && !onPlane[k + 1]) continue;
    geo_nee at;
    geo_grid_follow(section.Start(), section.Azimuth(), crossings[k], 0.0, at);
    section.AddSegment(crossings[k], PlaneElevation(at.northing, at.easting), 0, u"",
                       onPlane[k] ? geosect_OnSurface : geosect_Gap, geo_null, kProfileTolerance, false);
    added = true;
  }
  if (onPlane[pieces - 1]) {
    section.AddSegment(length, endElevation, added ? 0 : kEndOfLine, u"", geosect_OnSurface, geo_null,
                       kProfileTolerance, false);
    section.End().elevation = endElevation;
  } else {
    section.End().elevation = geo_null;
  }
}
