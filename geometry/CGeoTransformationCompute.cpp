// The computation of the site calibration from its points: Recompute with its centroid, the
// horizontal similarity fit and the vertical plane fit, the residuals, and the results derived
// from a finished calibration.
//
// Working positions are reduced to the grid centroid H of the local coordinates (northing and
// easting minus H's; elevations are not reduced). Both adjustments take H as their origin, so
// applying them to absolute coordinates gives the same result as the fit on reduced ones.
//
// A point enters a fit only when every coordinate the fit reads is known: a missing WGS84 or
// local position never enters as zero. With too few such points the rules for fewer points
// apply.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/Conversions.h"
#include "foundation/GeoConstants.h"
#include "foundation/SetError.h"
#include "geometry/CGeoMatrix.h"
#include "geometry/CGeoTransformation.h"
#include "geometry/GeoFunctions.h"

namespace {

constexpr int kMaxHorizontalIterations = 20;
// Distance of the helper point that levels a two-point vertical plane across their line.
constexpr double kVerticalHelperDistance = 20.0;

bool known(double v) { return !geo_is_null(v); }

} // namespace

bool CGeoTransformation::PlanComplete(int i) const {
  const geo_nee &t = m_transformed[static_cast<size_t>(i)];
  const geo_nee &k = m_known[static_cast<size_t>(i)];
  return known(t.northing) && known(t.easting) && known(k.northing) && known(k.easting);
}

void CGeoTransformation::CalculateCentroid(geo_llh &centroid, geo_nee &gridCentroid) {
  if (m_calibratedList.empty())
    return;
  centroid = geo_llh{geo_null, geo_null, geo_null};
  gridCentroid = geo_nee{0.0, 0.0, geo_null};

  // The mean over the horizontal points whose local and WGS84 plan positions are both known.
  double sumN = 0.0, sumE = 0.0, sumLat = 0.0, sumLon = 0.0;
  int count = 0;
  for (int i : m_horizontalList) {
    const geotrans_CalibrationPoint &p = m_points[static_cast<size_t>(i)];
    if (known(p.local.northing) && known(p.local.easting) && known(p.wgs84.latitude) && known(p.wgs84.longitude)) {
      sumN += p.local.northing;
      sumE += p.local.easting;
      sumLat += p.wgs84.latitude;
      sumLon += p.wgs84.longitude;
      ++count;
    }
  }
  if (count > 0) {
    gridCentroid.northing = sumN / count;
    gridCentroid.easting = sumE / count;
    centroid.latitude = sumLat / count;
    centroid.longitude = sumLon / count;
    return;
  }
  // No such point (horizontal points positioned by an outside projection, or none at all):
  // the grid centroid of the local positions that are known, and the WGS84 position of the
  // first vertical point that has one.
  for (int i : m_horizontalList) {
    const geotrans_CalibrationPoint &p = m_points[static_cast<size_t>(i)];
    if (known(p.local.northing) && known(p.local.easting)) {
      sumN += p.local.northing;
      sumE += p.local.easting;
      ++count;
    }
  }
  if (count > 0) {
    gridCentroid.northing = sumN / count;
    gridCentroid.easting = sumE / count;
  }
  for (int i : m_verticalList) {
    const geotrans_CalibrationPoint &p = m_points[static_cast<size_t>(i)];
    if (known(p.wgs84.latitude) && known(p.wgs84.longitude)) {
      centroid.latitude = p.wgs84.latitude;
      centroid.longitude = p.wgs84.longitude;
      return;
    }
  }
}

int CGeoTransformation::Recompute(geotrans_Error *error) {
  ReleaseMemory();
  m_calibrated = 0;
  if (m_points.empty())
    return 1;

  // Lists of the points taking part, and the extents of their local positions.
  m_minEasting = m_minNorthing = 1e108;
  m_maxEasting = m_maxNorthing = -1e108;
  for (size_t i = 0; i < m_points.size(); ++i) {
    geotrans_CalibrationPoint &p = m_points[i];
    if (p.flags & geotrans_Excluded)
      continue;
    p.hResidual = geo_null;
    p.vResidual = geo_null;
    if ((p.flags & geotrans_WGS84Valid) &&
        (!known(p.wgs84.latitude) || !known(p.wgs84.longitude) || !known(p.wgs84.height)))
      p.flags &= ~geotrans_WGS84Valid;
    if (p.flags & geotrans_Vertical)
      m_verticalList.push_back(static_cast<int>(i));
    if (p.flags & geotrans_Horizontal)
      m_horizontalList.push_back(static_cast<int>(i));
    if (p.flags & (geotrans_Horizontal | geotrans_Vertical))
      m_calibratedList.push_back(static_cast<int>(i));
    if (known(p.local.easting)) {
      m_minEasting = std::min(m_minEasting, p.local.easting);
      m_maxEasting = std::max(m_maxEasting, p.local.easting);
    }
    if (known(p.local.northing)) {
      m_minNorthing = std::min(m_minNorthing, p.local.northing);
      m_maxNorthing = std::max(m_maxNorthing, p.local.northing);
    }
  }
  if (m_minEasting == 1e108)
    m_minEasting = m_maxEasting = m_minNorthing = m_maxNorthing = 0.0;

  if (m_calibratedList.empty()) {
    ReleaseMemory();
    return 1;
  }

  geo_llh centroid{geo_null, geo_null, geo_null};
  geo_nee H{0.0, 0.0, geo_null};
  CalculateCentroid(centroid, H);
  m_gridCentroid = H;

  if (!IsProjectionUsed()) {
    m_ellipsoid.reset(new (std::nothrow) CGeoEllipsoid(6378137.0, 0.0033528106647474805));
    if (m_ellipsoid)
      m_stereographic.reset(new (std::nothrow) CGeoStereographic(centroid, H, 1.0, *m_ellipsoid));
    if (!m_ellipsoid || !m_stereographic) {
      ReleaseMemory();
      SetError(error, geotrans_ErrorAllocation);
      return 0;
    }
  }

  const size_t count = m_points.size();
  m_transformed.assign(count, geo_nee{geo_null, geo_null, geo_null});
  m_known.assign(count, geo_nee{geo_null, geo_null, geo_null});

  m_7p.Set(geo_nee{H.northing, H.easting, 0.0}, 0.0, 0.0, m_referenceFrameRotation, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0);

  // Every point, excluded ones included, gets its transformed and its known position.
  for (size_t i = 0; i < count; ++i) {
    const geotrans_CalibrationPoint &p = m_points[i];
    geo_nee &t = m_transformed[i];
    if (IsProjectionUsed()) {
      if (p.flags & geotrans_WGS84Valid)
        Forward(p.wgs84, t);
      else if (p.flags & geotrans_ProjectedValid)
        t = p.projected;
    } else {
      m_stereographic->Forward(p.wgs84, t);
      OrthoHt(p.wgs84, t.elevation);
    }
    m_7p.Transform(t);
    if (known(t.northing) && known(t.easting)) {
      t.northing -= H.northing;
      t.easting -= H.easting;
    }
    geo_nee &k = m_known[i];
    if (known(p.local.northing) && known(p.local.easting)) {
      k.northing = p.local.northing - H.northing;
      k.easting = p.local.easting - H.easting;
    }
    k.elevation = p.local.elevation;
  }

  // Each adjustment is fitted to the positions the previous steps produced.
  auto apply = [&](auto &adjustment) {
    for (geo_nee &t : m_transformed) {
      if (!known(t.northing) || !known(t.easting))
        continue;
      t.northing += H.northing;
      t.easting += H.easting;
      adjustment.Forward(t);
      t.northing -= H.northing;
      t.easting -= H.easting;
    }
  };
  int calibrated = ComputeHorizontal(H, error);
  if (calibrated)
    apply(*m_horizontal);
  calibrated = calibrated && ComputeVertical(H, error);
  if (calibrated)
    apply(*m_vertical);
  if (!calibrated)
    return 0;
  m_calibrated = 1;

  for (size_t i = 0; i < count; ++i) {
    geotrans_CalibrationPoint &p = m_points[i];
    const geo_nee &t = m_transformed[i];
    const geo_nee &k = m_known[i];
    p.hResidual = PlanComplete(static_cast<int>(i)) ? geo_horz_dist(t, k) : geo_null;
    p.vResidual = known(t.elevation) && known(k.elevation) ? geo_vert_dist(t, k) : geo_null;
  }
  return 1;
}

int CGeoTransformation::ComputeHorizontal(const geo_nee &origin, geotrans_Error *error) {
  std::vector<int> points;
  for (int i : m_horizontalList)
    if (PlanComplete(i))
      points.push_back(i);
  const size_t n = points.size();

  double scale = m_defaultScale, rotation = m_defaultRotation, shiftNorth = 0.0, shiftEast = 0.0;
  if (n == 2) {
    const geo_nee &t1 = m_transformed[static_cast<size_t>(points[0])];
    const geo_nee &t2 = m_transformed[static_cast<size_t>(points[1])];
    const geo_nee &k1 = m_known[static_cast<size_t>(points[0])];
    const geo_nee &k2 = m_known[static_cast<size_t>(points[1])];
    double dt = geo_horz_dist(t1, t2);
    // Two measured positions at one place define neither a rotation nor a scale.
    if (!(dt >= geo_equal_tolerance)) {
      SetError(error, geotrans_ErrorNoSolution);
      return 0;
    }
    rotation = geo_normalised_bearing(geo_grid_bearing(k1, k2) - geo_grid_bearing(t1, t2));
    scale = geo_horz_dist(k1, k2) / dt;
  } else if (n >= 3) {
    // Gauss-Newton for shift east, shift north, rotation and scale.
    double x[4] = {0.0, 0.0, 0.0, 1.0};
    const double minute = _degtorad(1.0 / 60.0);
    bool converged = false;
    for (int iteration = 0; iteration < kMaxHorizontalIterations && !converged; ++iteration) {
      CGeoMatrix normal(4, 4);
      double rhs[4] = {0.0, 0.0, 0.0, 0.0};
      const double c = std::cos(x[2]), s = std::sin(x[2]);
      for (int i : points) {
        const geo_nee &t = m_transformed[static_cast<size_t>(i)];
        const geo_nee &k = m_known[static_cast<size_t>(i)];
        const double rotE = c * t.easting + s * t.northing;
        const double rotN = c * t.northing - s * t.easting;
        const double vE = k.easting - (x[3] * rotE + x[0]);
        const double vN = k.northing - (x[3] * rotN + x[1]);
        const double rowE[4] = {1.0, 0.0, x[3] * rotN, rotE};
        const double rowN[4] = {0.0, 1.0, -x[3] * rotE, rotN};
        for (int r = 0; r < 4; ++r) {
          for (int col = 0; col < 4; ++col)
            normal.Set(r, col, normal.Get(r, col) + rowE[r] * rowE[col] + rowN[r] * rowN[col]);
          rhs[r] += rowE[r] * vE + rowN[r] * vN;
        }
      }
      if (!normal.Invert())
        break; // no defined correction: all points at one place, for example
      double dx[4];
      for (int r = 0; r < 4; ++r) {
        dx[r] = 0.0;
        for (int col = 0; col < 4; ++col)
          dx[r] += normal.Get(r, col) * rhs[col];
      }
      bool finite = true;
      for (int r = 0; r < 4; ++r) {
        finite = finite && std::isfinite(dx[r]);
        x[r] += dx[r];
      }
      if (!finite)
        break;
      converged = std::fabs(dx[0]) < 0.001 && std::fabs(dx[1]) < 0.001 && std::fabs(dx[2]) < minute &&
                  std::fabs(dx[3]) < 0.00001;
    }
    if (!converged) {
      SetError(error, geotrans_ErrorNoSolution);
      return 0;
    }
    shiftEast = x[0];
    shiftNorth = x[1];
    rotation = x[2];
    scale = x[3];
    if (scale < 0.0) {
      scale = -scale;
      rotation += geo_pi;
    }
  }

  m_horizontal.reset(new (std::nothrow) CGeoHorizontalAdjustment(origin, scale, rotation, shiftNorth, shiftEast));
  if (!m_horizontal) {
    SetError(error, geotrans_ErrorAllocation);
    return 0;
  }
  return 1;
}

int CGeoTransformation::ComputeVertical(const geo_nee &origin, geotrans_Error *error) {
  struct Row {
    double n, e, dz;
  };
  std::vector<Row> rows;
  for (int i : m_verticalList) {
    const geo_nee &t = m_transformed[static_cast<size_t>(i)];
    const geo_nee &k = m_known[static_cast<size_t>(i)];
    if (known(t.northing) && known(t.easting) && known(t.elevation) && known(k.elevation))
      rows.push_back(Row{t.northing, t.easting, k.elevation - t.elevation});
  }

  double shift = 0.0, slopeNorth = 0.0, slopeEast = 0.0;
  if (rows.size() == 1) {
    shift = rows[0].dz;
  } else if (rows.size() >= 2) {
    if (rows.size() == 2) {
      // A third point beside the first, at right angles to the line of the two, with the
      // first's difference: the plane is level across their line.
      geo_nee a{rows[0].n, rows[0].e, 0.0}, b{rows[1].n, rows[1].e, 0.0}, c{};
      geo_grid_follow(a, geo_grid_bearing(a, b) + geo_pi / 2.0, kVerticalHelperDistance, 0.0, c);
      rows.push_back(Row{c.northing, c.easting, rows[0].dz});
    }
    const int m = static_cast<int>(rows.size());
    CGeoMatrix A(m, 3), dz(m, 1);
    for (int i = 0; i < m; ++i) {
      A.Set(i, 0, 1.0);
      A.Set(i, 1, rows[static_cast<size_t>(i)].n);
      A.Set(i, 2, rows[static_cast<size_t>(i)].e);
      dz.Set(i, 0, rows[static_cast<size_t>(i)].dz);
    }
    CGeoMatrix At(A);
    At.Transpose();
    CGeoMatrix normal(At);
    normal *= A;
    if (!normal.Invert()) {
      SetError(error, geotrans_ErrorNoSolution);
      return 0;
    }
    CGeoMatrix x(normal);
    x *= At;
    x *= dz;
    shift = x.Get(0, 0);
    slopeNorth = x.Get(1, 0);
    slopeEast = x.Get(2, 0);
    if (!std::isfinite(shift) || !std::isfinite(slopeNorth) || !std::isfinite(slopeEast)) {
      SetError(error, geotrans_ErrorNoSolution);
      return 0;
    }
  }

  m_vertical.reset(new (std::nothrow) CGeoVerticalAdjustment(origin, shift, slopeNorth, slopeEast));
  if (!m_vertical) {
    SetError(error, geotrans_ErrorAllocation);
    return 0;
  }
  return 1;
}

void CGeoTransformation::SetDefaultScaleAndRotation(double scale, double rotation) {
  m_defaultScale = scale;
  m_defaultRotation = rotation;
  if (m_calibratedList.size() != 1 || !m_horizontal)
    return;
  // A single point: the scale that takes the point's height down to the ellipsoid.
  const geotrans_CalibrationPoint &p = m_points[static_cast<size_t>(m_calibratedList[0])];
  double newScale = scale;
  if (known(p.wgs84.latitude) && known(p.wgs84.height)) {
    double m = 0.0, nRadius = 0.0;
    _wgs84curvature(p.wgs84.latitude, m, nRadius);
    const double R = std::sqrt(m * nRadius);
    newScale = (R + p.wgs84.height) / R;
  }
  const CGeoHorizontalAdjustment &h = *m_horizontal;
  CGeoHorizontalAdjustment *replacement =
      new (std::nothrow) CGeoHorizontalAdjustment(h.Origin(), newScale, rotation, h.ShiftNorth(), h.ShiftEast());
  if (replacement)
    m_horizontal.reset(replacement);
}

int CGeoTransformation::GeoidSlopes(double, double, double, double &slopeNorth, double &slopeEast) {
  slopeNorth = slopeEast = geo_null;
  if (!m_calibrated || !m_horizontal || !m_vertical)
    return 0;
  // The plane of the vertical adjustment through the centroid, sampled 100 m away towards the
  // site's north and east as seen before the horizontal rotation.
  geo_llh centroid{geo_null, geo_null, geo_null};
  geo_nee c{0.0, 0.0, geo_null};
  CalculateCentroid(centroid, c);
  c.elevation = 0.0;
  const double tanN = std::tan(m_vertical->SlopeNorth());
  const double tanE = std::tan(m_vertical->SlopeEast());
  auto sample = [&](double bearing) {
    geo_nee q{c.northing + 100.0 * std::cos(bearing), c.easting + 100.0 * std::sin(bearing), 0.0};
    q.elevation = (q.northing - c.northing) * tanN + (q.easting - c.easting) * tanE;
    return geo_gradient(c, q);
  };
  const double beta = geo_normalised_bearing(-m_horizontal->Rotation());
  slopeNorth = sample(beta);
  slopeEast = sample(beta + geo_pi / 2.0);
  return 1;
}
