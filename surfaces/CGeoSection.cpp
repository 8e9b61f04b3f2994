// The cross-section profile.
#include "surfaces/CGeoSection.h"

#include <cmath>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "platform/TextCodec.h"

namespace {

constexpr uint32_t kNameUnits = 33;

constexpr geo_nee kNullNee{geo_null, geo_null, geo_null};

bool Known3D(const geo_nee &p) {
  return !geo_is_null(p.northing) && !geo_is_null(p.easting) && !geo_is_null(p.elevation);
}

// The vertical angle of the line from a to b: unknown unless both points are complete; 0,
// +pi/2 or -pi/2 when they lie less than 0.0001 m apart in plan.
double LineGrade(const geo_nee &a, const geo_nee &b) {
  // An unset coordinate is a marker value, so it has to be caught before any arithmetic turns it
  // into an ordinary-looking number.
  if (!Known3D(a) || !Known3D(b)) return geo_null;
  double h = geo_horz_dist(a, b);
  double v = b.elevation - a.elevation;
  if (h < geo_vertical_tolerance) {
    if (std::fabs(v) < geo_vertical_tolerance) return 0.0;
    return v > 0.0 ? geo_half_pi : -geo_half_pi;
  }
  // The plan distance is at least the tolerance here, so the division is never by zero. A rise of
  // 1 over a distance of 2 gives atan(0.5), about 0.464 rad; a fall gives a negative angle.
  return std::atan(v / h);
}

// A point of the profile plane: x the offset, y the elevation.
struct ProfilePoint {
  double x;
  double y;
};

// The distance from q to the nearest point of the polyline `piece`, and that point.
void ClosestOnPiece(const std::vector<ProfilePoint> &piece, const ProfilePoint &q, double &best,
                    ProfilePoint &nearest) {
  // `best` is both input and output: the caller must start it at a huge value, and a piece of
  // fewer than two vertices leaves it and `nearest` untouched.
  for (size_t i = 0; i + 1 < piece.size(); ++i) {
    const ProfilePoint &a = piece[i];
    const ProfilePoint &b = piece[i + 1];
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::hypot(dx, dy);
    ProfilePoint c;
    double d;
    // The projection of q onto the segment, as a distance from a and not as a fraction. With a
    // (0,0), b (10,0) and q (3,4), s is 3, the foot is (3,0) and the distance 4. A segment of no
    // length gets 0 and so falls to the case that takes a itself.
    double s = len > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len : 0.0;
    if (s <= 0.0) {
      c = a;
      d = std::hypot(q.x - a.x, q.y - a.y);
    } else if (s > len) {
      c = b;
      d = std::hypot(q.x - b.x, q.y - b.y);
    } else {
      c = {a.x + dx * s / len, a.y + dy * s / len};
      d = std::fabs(((q.x - a.x) * dy - (q.y - a.y) * dx) / len);
    }
    // The strict comparison keeps the earlier segment when two are equally near.
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
}

// Zero for an empty piece or a single vertex, which is how CalcClosestPoint recognises pieces
// without a segment to measure against.
double PieceLength(const std::vector<ProfilePoint> &piece) {
  double len = 0.0;
  for (size_t i = 0; i + 1 < piece.size(); ++i) len += std::hypot(piece[i + 1].x - piece[i].x, piece[i + 1].y - piece[i].y);
  return len;
}

} // namespace

// With length 0 the section takes no point beyond offset 0 until Set gives it a real line.
CGeoSection::CGeoSection() : m_start(kNullNee), m_end(kNullNee), m_azimuth(0.0), m_length(0.0) {}

CGeoSection::CGeoSection(const geo_nee &start, const geo_nee &end) : CGeoSection() { Set(start, end); }

CGeoSection::CGeoSection(CGeoPoint &start, CGeoPoint &end) : CGeoSection() { Set(start, end); }

void CGeoSection::Set(const geo_nee &start, const geo_nee &end, const WCHAR *surfaceName) {
  m_segments.clear();
  m_start = start;
  m_end = end;
  m_surfaceName = surfaceName;
  // Azimuth and length are computed once, here, and all offsets are measured with them. Moving an
  // end in plan therefore has to go through Set, while changing only an elevation leaves both
  // valid.
  m_azimuth = geo_grid_bearing(start, end);
  m_length = geo_horz_dist(start, end);
}

void CGeoSection::Set(CGeoPoint &start, CGeoPoint &end, const WCHAR *surfaceName) {
  geo_nee a = start.Grid();
  geo_nee b = end.Grid();
  Set(a, b, surfaceName);
}

int CGeoSection::AddSegment(double offset, double elevation, uint32_t user, const WCHAR *name,
                            geosect_SegmentType type, double grade, double tolerance, bool replace) {
  // Offsets just outside the line are snapped onto its ends. With length 10 and tolerance 0.0001,
  // 10.00005 becomes exactly 10, which the equality test for the end elevation below relies on.
  if (-tolerance < offset && offset < 0.0) offset = 0.0;
  if (m_length < offset && offset < m_length + tolerance) offset = m_length;
  if (!(offset >= 0.0 && offset <= m_length)) return 0; // also refuses NaN

  geosect_Segment record{};
  record.offset = offset;
  record.elevation = elevation;
  record.user = user;
  // A null name is stored as an empty one, since a string view must not be built from a null
  // pointer.
  platform::WideCopyTruncate(record.name, kNameUnits, std::u16string_view(name ? name : u""));
  record.type = type;

  bool placed = false;
  for (size_t i = 0; i < m_segments.size(); ++i) {
    geosect_Segment &p = m_segments[i];
    // In replace mode the first point within the tolerance is overwritten, but only by a surface
    // point; another type leaves the profile as it is and still returns 1.
    if (replace && p.offset - tolerance < offset && offset < p.offset + tolerance) {
      if (type != geosect_OnSurface) return 1;
      // A new first point also moves the start, carried back along the grade: elevation 12 at
      // offset 5 with a grade of atan(0.1) gives a start elevation of 11.5.
      if (i == 0 && !geo_is_null(grade)) m_start.elevation = elevation - offset * std::tan(grade);
      p = record;
      placed = true;
      break;
    }
    // This keeps the list in ascending order, to within the tolerance. Without replace, a point at
    // the offset of an existing one passes this test and lands behind it, so a vertical step keeps
    // the order in which its points were added.
    if (offset < p.offset - tolerance) {
      if (i == 0) {
        if (type == geosect_OnSurface) {
          // Extrapolated back to the start along the grade; an unknown grade (or elevation)
          // gives the point's own elevation.
          m_start.elevation =
              geo_is_null(grade) || geo_is_null(elevation) ? elevation : elevation - offset * std::tan(grade);
        } else {
          // Nothing is known of the surface between the start and a leading gap point.
          m_start.elevation = geo_null;
        }
      }
      // A gap point that would fall between existing points is not stored, though the call returns
      // 1. Gaps are kept when the profile is built in ascending order, because they are then
      // appended below.
      if (type == geosect_OnSurface || i == 0) m_segments.insert(m_segments.begin() + i, record);
      placed = true;
      break;
    }
  }
  // Appending, even to an empty list, does not touch the start elevation, so the caller sets that
  // itself, as CGeoPlaneIterator::Section does before adding points.
  if (!placed) m_segments.push_back(record);
  if (type == geosect_OnSurface && offset == m_length) m_end.elevation = elevation;
  return 1;
}

int CGeoSection::GetNthSegmentPoint(int n, geo_nee &out) const {
  // On a bad index `out` is not written.
  if (n < 0 || n >= NumberOfSegments()) return 0;
  geo_grid_follow(m_start, m_azimuth, m_segments[n].offset, 0.0, out);
  out.elevation = m_segments[n].elevation;
  return 1;
}

// Segment n runs from point n - 1, or from the start for n = 0, to point n. A gap point ends a
// stretch without surface and so has no grade.
double CGeoSection::NthSegmentGrade(int n) const {
  if (n < 0 || n >= NumberOfSegments() || m_segments[n].type == geosect_Gap) return geo_null;
  geo_nee prev = m_start;
  if (n > 0) GetNthSegmentPoint(n - 1, prev);
  geo_nee here;
  GetNthSegmentPoint(n, here);
  return LineGrade(prev, here);
}

double CGeoSection::Elevation(double x) const {
  if (x < 0.0 || x > m_length || m_segments.empty()) return geo_null;
  double prevOffset = 0.0, prevElevation = m_start.elevation;
  for (const geosect_Segment &p : m_segments) {
    // Ends as the last point before x. Where two points share the offset x, the first of them
    // answers, which is the elevation on the start's side of a step.
    if (x > p.offset) {
      prevOffset = p.offset;
      prevElevation = p.elevation;
    } else if (p.type == geosect_Gap) {
      continue;
    } else {
      if (geo_is_null(prevElevation) || geo_is_null(p.elevation)) return geo_null;
      // A point at the previous offset (the first point at offset 0) gives its own elevation.
      if (p.offset == prevOffset) return p.elevation;
      // Between (10, 100) and (20, 104), x = 15 gives 100 + 4 * 5 / 10 = 102.
      return prevElevation + (p.elevation - prevElevation) * (x - prevOffset) / (p.offset - prevOffset);
    }
  }
  // Reached when no surface point lies at or beyond x, so the profile stops short of it.
  return geo_null;
}

double CGeoSection::Grade(double x) const {
  if (x < 0.0 || x > m_length || m_segments.empty()) return geo_null;
  double prevOffset = 0.0, prevElevation = m_start.elevation;
  for (const geosect_Segment &p : m_segments) {
    // A point exactly at x ends the search, so at a break of slope the answer is the grade on the
    // start's side.
    if (x > p.offset) {
      prevOffset = p.offset;
      prevElevation = p.elevation;
      continue;
    }
    if (p.type == geosect_Gap) return geo_null;
    if (geo_is_null(prevElevation) || geo_is_null(p.elevation)) return geo_null;
    if (x - prevOffset < geo_vertical_tolerance) return prevElevation < p.elevation ? geo_half_pi : -geo_half_pi;
    // The point lies at or beyond x, which is at least the tolerance past the previous offset, so
    // the divisor cannot be zero.
    return std::atan((p.elevation - prevElevation) / (p.offset - prevOffset));
  }
  return geo_null;
}

void CGeoSection::StationPt(double offset, geo_nee &out) const {
  geo_grid_follow(m_start, m_azimuth, offset, 0.0, out);
  // Where the profile has no elevation only this member is unset; the plan position is still
  // given.
  out.elevation = Elevation(offset);
}

void CGeoSection::StationPt(double offset, CGeoPoint &out) const {
  geo_nee p;
  StationPt(offset, p);
  out.SetGrid(p);
}

// Returns the offset of the nearest profile point, measured in the profile plane with offsets and
// elevations at the same scale, or unset when no piece has any length.
double CGeoSection::CalcClosestPoint(double offset, double elevation) const {
  if (geo_is_null(offset) || geo_is_null(elevation)) return geo_null;
  // The pieces of the profile between gaps, as polylines of the profile plane. A position
  // without elevation (an unknown start elevation) is no vertex of them.
  std::vector<std::vector<ProfilePoint>> pieces;
  std::vector<ProfilePoint> piece;
  if (!geo_is_null(m_start.elevation)) piece.push_back({0.0, m_start.elevation});
  for (const geosect_Segment &p : m_segments) {
    if (p.type == geosect_Gap) {
      // A gap closes the current piece, and a lone point is dropped because it has no segment.
      if (PieceLength(piece) > 0.0) pieces.push_back(piece);
      piece.clear();
    }
    // The gap point itself opens the next piece, since the surface resumes there. A point without
    // an elevation is passed over and its neighbours are joined directly.
    if (!geo_is_null(p.elevation)) piece.push_back({p.offset, p.elevation});
  }
  if (PieceLength(piece) > 0.0) pieces.push_back(piece);

  const ProfilePoint q{offset, elevation};
  double best = 2e100;
  double result = geo_null;
  for (const auto &pc : pieces) {
    double d = 2e100;
    ProfilePoint nearest{};
    ClosestOnPiece(pc, q, d, nearest);
    // Equally near pieces resolve to the one closest to the start.
    if (d < best) {
      best = d;
      result = nearest.x;
    }
  }
  return result;
}

void CGeoSection::BestLineThruProfile(CGeoLine *line) {
  if (!line) return;
  geo_nee start = m_start, end = m_end;
  // This adds points to the section itself, and they stay after the fit.
  SubdivideSection(1.0);
  // Least squares over the start (offset 0) and every point; positions without an elevation
  // take no part.
  double n = 0, sumS = 0, sumS2 = 0, sumZ = 0, sumSZ = 0;
  auto take = [&](double s, double z) {
    if (geo_is_null(z)) return;
    n += 1;
    sumS += s;
    sumS2 += s * s;
    sumZ += z;
    sumSZ += s * z;
  };
  take(0.0, m_start.elevation);
  for (const geosect_Segment &p : m_segments) take(p.offset, p.elevation);
  // The determinant vanishes when there are no points or all share one offset; no slope can be
  // found then and `line` is left unchanged. For (0,1) and (10,3) it is 2 * 100 - 10 * 10 = 100,
  // giving a = 1 and b = 0.2.
  const double det = n * sumS2 - sumS * sumS;
  if (det < 1e-6) return;
  const double a = (sumS2 * sumZ - sumS * sumSZ) / det;
  const double b = (n * sumSZ - sumS * sumZ) / det;
  start.elevation = a;
  end.elevation = a + b * m_length;
  line->Set(CGeoPoint(start), CGeoPoint(end));
}

void CGeoSection::BestLineThruProfile(CGeoLine *line, double slope) {
  if (!line) return;
  geo_nee start = m_start, end = m_end;
  SubdivideSection(1.0);
  double n = 0, sum = 0;
  auto take = [&](double s, double z) {
    if (geo_is_null(z)) return;
    n += 1;
    // Here `slope` is a rise per unit of offset, not an angle. Each point votes for a start
    // elevation and the mean wins: with slope 0.1, (0,1) and (10,3) give 1 and 2, so a = 1.5.
    sum += z - slope * s;
  };
  take(0.0, m_start.elevation);
  for (const geosect_Segment &p : m_segments) take(p.offset, p.elevation);
  if (n == 0) return;
  const double a = sum / n;
  start.elevation = a;
  end.elevation = a + slope * m_length;
  line->Set(CGeoPoint(start), CGeoPoint(end));
}

void CGeoSection::Consolidate(double tolerance) {
  size_t i = 0;
  while (i + 1 < m_segments.size()) {
    const geosect_Segment &a = m_segments[i];
    const geosect_Segment &b = m_segments[i + 1];
    if (a.type == geosect_Gap && b.type == geosect_Gap) {
      // The later gap point is the one to keep, as it marks where the surface resumes. The index
      // stays put so that the new pair is examined too.
      m_segments.erase(m_segments.begin() + i);
      continue;
    }
    // Points beside a gap bound the surface and must stay, and a change of user value or name is
    // kept even on a straight grade.
    if (a.type == geosect_Gap || b.type == geosect_Gap || a.user != b.user ||
        platform::WideCompare(a.name, b.name) != 0) {
      ++i;
      continue;
    }
    double g1 = NthSegmentGrade(static_cast<int>(i + 1));
    double g0 = NthSegmentGrade(static_cast<int>(i));
    // The grades into and out of point i are compared as angles in radians. With the start at 10
    // and points (5, 10.5) and (10, 11), both are atan(0.1) and the middle point goes.
    if (std::fabs(g1 - g0) < tolerance) {
      m_segments.erase(m_segments.begin() + i);
      continue;
    }
    ++i;
  }
  while (!m_segments.empty() && m_segments.back().type == geosect_Gap) m_segments.pop_back();
}

void CGeoSection::Raise(double dz) {
  // Unset elevations are skipped because adding dz would turn the marker into a seemingly valid
  // number.
  if (!geo_is_null(m_start.elevation)) m_start.elevation += dz;
  if (!geo_is_null(m_end.elevation)) m_end.elevation += dz;
  for (geosect_Segment &p : m_segments)
    if (!geo_is_null(p.elevation)) p.elevation += dz;
}

void CGeoSection::CopyPartial(const CGeoSection &sourceIn, double from, double to) {
  // A refused range leaves this section unchanged.
  if (from < 0.0 || to < 0.0 || from > sourceIn.m_length || to > sourceIn.m_length || from >= to) return;
  const CGeoSection source(sourceIn); // the source may be this section

  // The plan points at `from` and `to` on the source's line (its start when the line has no
  // direction).
  geo_nee a = source.m_start, b = source.m_start;
  const bool known = !geo_is_null(source.m_start.northing) && !geo_is_null(source.m_start.easting) &&
                     !geo_is_null(source.m_end.northing) && !geo_is_null(source.m_end.easting);
  if (known) {
    double az = geo_grid_bearing(source.m_start, source.m_end);
    geo_grid_follow(source.m_start, az, from, 0.0, a);
    geo_grid_follow(source.m_start, az, to, 0.0, b);
  }
  Set(a, b, nullptr);
  // Must follow Set, which clears the points and overwrites the start.
  m_start.elevation = source.Elevation(from);
  for (const geosect_Segment &p : source.m_segments) {
    if (p.offset < from) continue;
    // The first point past the range is pulled back to its end with the elevation found there. For
    // the range 5 to 15, a point at 20 becomes one at offset 10 with the source's elevation at 15.
    if (p.offset > to) {
      AddSegment(to - from, source.Elevation(to), p.user, p.name, p.type, geo_null, 0.0001, false);
      break;
    }
    AddSegment(p.offset - from, p.elevation, p.user, p.name, p.type, geo_null, 0.0001, false);
  }
  // Set explicitly because AddSegment fills the end only for a surface point exactly at the full
  // length.
  m_end.elevation = source.Elevation(to);
}

void CGeoSection::SubdivideSection(double step) {
  // Written this way round to refuse NaN as well.
  if (!(step > 0.0)) return;
  // Each index i from 1 to the initial count - 1 gets at most one new point, step after the
  // point before it, when the point at i lies further on; the list grows while it is walked.
  const size_t m = m_segments.size();
  // Points at 0, 10 and 20 with step 1 become 0, 1, 2, 10 and 20: the second pass starts from the
  // point just added at 1.
  for (size_t i = 1; i < m && i < m_segments.size(); ++i) {
    double s = m_segments[i - 1].offset + step;
    if (m_segments[i].offset > s) {
      // A reference into the list that AddSegment may reallocate: its values are read for the
      // call, and it must not be used afterwards.
      const geosect_Segment &prev = m_segments[i - 1];
      AddSegment(s, Elevation(s), prev.user, u"", prev.type, geo_null, 0.0001, false);
    }
  }
  // At most one leading point, step after the start. It lies on the profile, so the start
  // elevation stays as it is (a point added in front would otherwise replace it).
  if (!m_segments.empty() && m_segments[0].offset > step) {
    const geosect_Segment &first = m_segments[0];
    const double startElevation = m_start.elevation;
    AddSegment(step, Elevation(step), first.user, u"", first.type, geo_null, 0.0001, false);
    m_start.elevation = startElevation;
  }
}
