#include "surfaces/CGeoZGridIterator.h"

#include <cmath>
#include <cstdint>

#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoZGrid.h"

namespace {

constexpr uint32_t kSectionUser = 0x10000000;
constexpr double kSectionTolerance = 0.0001;

// Truncation toward zero into the int range (NaN and far values land at its ends, outside
// any grid).
int TruncToInt(double v) {
  if (std::isnan(v)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(v);
}

// The plane through corners a, b, c at fractions d (towards b) and e (towards c), for a point
// in the triangle opposite the missing corner; geo_null outside it or with an unknown corner.
double Triangle(double a, double b, double c, double d, double e) {
  if (geo_is_null(a) || geo_is_null(b) || geo_is_null(c)) return geo_null;
  // d / (1 - e) <= 1 without dividing by zero: on the edge e = 1 only d <= 0 lies inside.
  bool inside = e == 1.0 ? d <= 0.0 : d / (1.0 - e) <= 1.0;
  if (!inside) return geo_null;
  return a + d * (b - a) + e * (c - a);
}

// The next cell-centre line (a half-integer) from `current` in the direction of travel,
// limited to the grid's lines and to the end of the walk.
double NextLine(double current, bool up, int count, double end) {
  if (up) {
    double next = std::floor(current - 0.5) + 1.5;
    if (next < 0.0) next = 0.0;
    if (next > count - 1) next = end;
    if (next > end) next = end;
    return next;
  }
  double next = std::ceil(current - 0.5) - 0.5;
  if (next > count - 1) next = count - 1;
  if (next < 0.0) next = end;
  if (next < end) next = end;
  return next;
}

} // namespace

double CGeoZGridIterator::Interpolate(double x, double y, double *gx, double *gy) {
  const int columns = m_grid->NCols();
  const int rows = m_grid->NRows();
  double u = x - 0.5, v = y - 0.5;
  int i = TruncToInt(u), j = TruncToInt(v);
  // A point on the last centre line is evaluated in the last cell pair.
  if (i == columns - 1 && u == double(i)) --i;
  if (j == rows - 1 && v == double(j)) --j;
  if (i < 0 || i >= columns - 1 || j < 0 || j >= rows - 1) return geo_null;

  double z00 = m_grid->GridElevation(i, j);
  double z10 = m_grid->GridElevation(i + 1, j);
  double z11 = m_grid->GridElevation(i + 1, j + 1);
  double z01 = m_grid->GridElevation(i, j + 1);
  double tx = u - i, ty = v - j;
  bool n00 = geo_is_null(z00), n10 = geo_is_null(z10), n11 = geo_is_null(z11), n01 = geo_is_null(z01);
  int missing = n00 + n10 + n11 + n01;
  double z = geo_null, dx = 0.0, dy = 0.0;
  if (missing == 0) {
    z = z00 + (z10 - z00) * tx + (z01 - z00) * ty + tx * ty * (z00 - z10 - z01 + z11);
    dx = (1.0 - ty) * (z10 - z00) + ty * (z11 - z01);
    dy = (1.0 - tx) * (z01 - z00) + tx * (z11 - z10);
  } else if (missing == 1) {
    if (n00) {
      z = Triangle(z11, z01, z10, 1.0 - tx, 1.0 - ty);
      dx = z11 - z01;
      dy = z11 - z10;
    } else if (n10) {
      z = Triangle(z01, z11, z00, tx, 1.0 - ty);
      dx = z11 - z01;
      dy = z01 - z00;
    } else if (n11) {
      z = Triangle(z00, z10, z01, tx, ty);
      dx = z10 - z00;
      dy = z01 - z00;
    } else {
      z = Triangle(z10, z00, z11, 1.0 - tx, ty);
      dx = z10 - z00;
      dy = z11 - z10;
    }
  }
  if (gx) *gx = dx;
  if (gy) *gy = dy;
  return z;
}

double CGeoZGridIterator::Elevation(double x, double y) {
  if (!m_grid) return geo_null;
  double z = Interpolate(x, y, nullptr, nullptr);
  return geo_is_null(z) ? geo_null : z + m_offset;
}

double CGeoZGridIterator::Elevation(CGeoPoint &point) {
  if (!m_grid || !m_grid->IsInside(point, 0.0)) return geo_null;
  double x, y;
  m_grid->TransformToGrid(point.Easting(), point.Northing(), x, y);
  return Elevation(x, y);
}

int CGeoZGridIterator::FindNearestGridPoint(CGeoPoint &point, int &column, int &row) {
  if (!m_grid || !m_grid->IsInside(point, 0.0)) return 0;
  double x, y;
  m_grid->TransformToGrid(point.Easting(), point.Northing(), x, y);
  auto nearest = [](double v) {
    double t = std::trunc(v);
    return TruncToInt(v - t >= 0.5 ? t + 1.0 : t);
  };
  column = nearest(x);
  row = nearest(y);
  return 1;
}

void CGeoZGridIterator::Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                                     double &slopeAcross) {
  result = point;
  result.SetGrid(geo_null, geo_null, geo_null);
  double n = point.Northing(), e = point.Easting(), elevation = point.Elevation();
  if (geo_is_null(n) || geo_is_null(e) || geo_is_null(elevation) || !m_grid || !m_grid->IsInside(point, 0.0))
    return;
  double x, y, gx = 0.0, gy = 0.0;
  m_grid->TransformToGrid(e, n, x, y);
  double z = Interpolate(x, y, &gx, &gy);
  if (geo_is_null(z)) return;
  result.SetGrid(n, e, z + m_offset);
  double sx = gx / m_grid->Interval();
  double sy = gy / m_grid->Interval();
  double a = azimuth - m_grid->Orientation();
  slopeAlong = std::atan(sx * std::sin(a) + sy * std::cos(a));
  slopeAcross = std::atan(sx * std::cos(a) - sy * std::sin(a));
}

void CGeoZGridIterator::Section(CGeoSection &section) {
  if (!m_grid) return;
  const int columns = m_grid->NCols();
  const int rows = m_grid->NRows();
  const double interval = m_grid->Interval();
  double x0, y0, x1, y1;
  m_grid->TransformToGrid(section.Start().easting, section.Start().northing, x0, y0);
  m_grid->TransformToGrid(section.End().easting, section.End().northing, x1, y1);
  const bool upX = x0 <= x1, upY = y0 <= y1;
  const bool keepX = std::fabs(x1 - x0) < 0.0001;
  const double m = keepX ? 0.0 : (y1 - y0) / (x1 - x0);
  const double b = y0 - m * x0;
  const double length = geo_horz_dist(section.Start(), section.End());

  double z = Elevation(x0, y0);
  section.Start().elevation = z;
  section.End().elevation = geo_null;
  bool onSurface = !geo_is_null(z);
  if (onSurface) section.AddSegment(0.0, z, kSectionUser, u"", geosect_OnSurface, geo_null, kSectionTolerance, false);

  double cx = x0, cy = y0, d = 0.0, previous = -1.0;
  // Each step reaches the next centre line on one axis or the end, so the walk crosses at
  // most every line once; the bound only guards against a degenerate line.
  const uint64_t maxSteps = 2ull * (uint64_t(uint32_t(columns)) + uint32_t(rows)) + 64;
  for (uint64_t step = 0; length - kSectionTolerance > d && step < maxSteps; ++step) {
    double nextY = NextLine(cy, upY, rows, y1);
    if (keepX) {
      cy = nextY;
    } else {
      double xa = NextLine(cx, upX, columns, x1);
      double ya = m * xa + b;
      double yb = nextY;
      double xb = (yb - b) / m;
      double da = (xa - cx) * (xa - cx) + (ya - cy) * (ya - cy);
      double db = (xb - cx) * (xb - cx) + (yb - cy) * (yb - cy);
      bool chooseB = std::isfinite(db) && db <= da;
      // A candidate whose other coordinate leaves the grid gives way to the other one.
      if (chooseB && (xb < 0.0 || xb > columns - 1) && std::isfinite(da)) chooseB = false;
      else if (!chooseB && (ya < 0.0 || ya > rows - 1) && std::isfinite(db)) chooseB = true;
      cx = chooseB ? xb : xa;
      cy = chooseB ? yb : ya;
    }
    z = Elevation(cx, cy);
    double distance = std::sqrt((cx - x0) * (cx - x0) + (cy - y0) * (cy - y0)) * interval;
    if (distance == previous) break;
    previous = distance;
    d = distance;
    if (geo_is_null(z)) {
      if (onSurface)
        section.AddSegment(distance, geo_null, kSectionUser, u"", geosect_Gap, geo_null, kSectionTolerance, false);
      onSurface = false;
    } else {
      section.AddSegment(distance, z, kSectionUser, u"", onSurface ? geosect_OnSurface : geosect_Gap, geo_null,
                         kSectionTolerance, false);
      onSurface = true;
    }
  }
}
