/*
 * Computes an instrument station from directions, and optionally distances, to targets with known
 * coordinates. Calculate copies the usable enabled observations, reduces their distances to the
 * grid, sorts them by direction and passes that copy on, so the stored list stays as entered.
 * CalcSeedPoint gives a first position, which CalcLeastSquares improves by building and solving
 * the normal equations until the corrections are tiny. The elevation plays no part in that loop
 * and is averaged afterwards from the zenith angles. The steps depend on this order: the seed
 * needs sorted directions and reduced distances, and the elevation step needs m_scale to be set.
 */
#include "geometry/CGeoResect.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"
#include "platform/TextCodec.h"

namespace {

// One second of arc in radians, about 4.848e-6; the bearings here are in radians.
constexpr double kArcSecond = geo_pi / (180.0 * 3600.0);
// A priori standard deviations: directions 10", target centring 3 mm, distances
// 3 mm + 3 ppm.
constexpr double kDirectionSigma = 10.0 * kArcSecond;
constexpr double kCentering = 0.003;
constexpr double kDistancePpm = 3e-6;
constexpr double kDistanceConstant = 0.003;
// Floor for every precision reported, 1 mm, so that a perfect fit or a missing estimate never
// shows as zero.
constexpr double kMinPrecision = 0.001;
constexpr int kMaxIterations = 21;
// Iteration ends when both plan corrections are below 0.01 mm; a single correction above kDiverged
// (100 m) gives up instead.
constexpr double kConverged = 0.00001;
constexpr double kDiverged = 100.0;

bool known(double v) { return !geo_is_null(v); }

bool has_distance(const georesect_Item &item) { return (item.flags & georesect_Distance) != 0; }

// A usable observation: a known target position in plan and a known direction.
bool usable(const georesect_Item &item) {
  // The elevation is not required: a target without one still helps to fix the plan position and
  // is skipped only in the height step.
  return known(item.target.northing) && known(item.target.easting) && known(item.observation.horizontal);
}

// A measured distance that can be reduced: the distance and the zenith angle are known.
bool usable_distance(const georesect_Item &item) {
  return has_distance(item) && known(item.observation.distance) && known(item.observation.vertical);
}

// Brings an angle difference into the range just above -pi up to pi, so that a small negative
// difference stays small: 359 degrees becomes -1 degree.
double fold(double a) {
  a = geo_normalised_bearing(a);
  return a > geo_pi ? a - geo_two_pi : a;
}

// The view points into the item's own name and must not outlive it. The limit of 33 ends the scan
// even if no terminator is found.
std::u16string_view name_of(const georesect_Item &item) {
  size_t n = 0;
  while (n < 33 && item.name[n] != 0)
    ++n;
  return std::u16string_view(item.name, n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The observation list.

int CGeoResect::AddItem(georesect_Item &item) {
  // The list keeps its own copy. Forcing the last name character to zero guarantees a terminated
  // name whatever the caller passed; SetItem does the same.
  m_items.push_back(item);
  m_items.back().name[32] = 0;
  return 1;
}

int CGeoResect::DeleteItem(int index) {
  if (index < 0 || index >= NumberOfItems())
    return 0;
  // Later items move down by one, so indices above this one change, and pointers obtained from
  // Item() no longer hold.
  m_items.erase(m_items.begin() + index);
  return 1;
}

int CGeoResect::GetItem(int index, georesect_Item &out) {
  if (index < 0 || index >= NumberOfItems())
    return 0;
  out = m_items[static_cast<size_t>(index)];
  return 1;
}

int CGeoResect::SetItem(int index, georesect_Item &item) {
  if (index < 0 || index >= NumberOfItems())
    return 0;
  m_items[static_cast<size_t>(index)] = item;
  m_items[static_cast<size_t>(index)].name[32] = 0;
  return 1;
}

const georesect_Item *CGeoResect::Item(int index) {
  if (index < 0 || index >= NumberOfItems())
    return nullptr;
  // Points into the list itself: adding or deleting an item can invalidate it.
  return &m_items[static_cast<size_t>(index)];
}

int CGeoResect::Enabled(int index) {
  const georesect_Item *item = Item(index);
  // An index out of range counts as not enabled.
  return item && (item->flags & georesect_Enabled) ? 1 : 0;
}

void CGeoResect::Enable(int index) {
  if (index >= 0 && index < NumberOfItems())
    m_items[static_cast<size_t>(index)].flags |= georesect_Enabled;
}

void CGeoResect::Disable(int index) {
  if (index >= 0 && index < NumberOfItems())
    m_items[static_cast<size_t>(index)].flags &= static_cast<uint16_t>(~georesect_Enabled);
}

// ---------------------------------------------------------------------------------------------
// Computation.

int CGeoResect::Calculate(double scale, geo_nee &station, geo_nee &precision, georesect_Error &error) {
  // The working copy: the enabled observations that can be used, faced one, with their
  // distances reduced to grid horizontal distances.
  std::vector<georesect_Item> work;
  int distances = 0;
  // With an unusable scale the distances are dropped and the computation relies on directions
  // alone.
  const bool scaleUsable = std::isfinite(scale) && scale > 0.0;
  for (const georesect_Item &item : m_items) {
    if (!(item.flags & georesect_Enabled) || !usable(item))
      continue;
    georesect_Item w = item;
    geo_normalise_obs(w.observation);
    if (usable_distance(w) && scaleUsable) {
      // Slope distance to horizontal by the sine of the zenith angle, then ground to grid by the
      // scale. A level sight of 100 m at scale 0.9996 becomes 100.04 m.
      w.observation.distance = std::sin(w.observation.vertical) * w.observation.distance / scale;
      ++distances;
    } else {
      // From here on the flag alone tells whether an item has a reduced distance; the seed and the
      // adjustment test nothing else.
      w.flags &= static_cast<uint16_t>(~georesect_Distance);
    }
    work.push_back(w);
  }
  const int n = static_cast<int>(work.size());
  // Each accepted case has at least four observations (2 directions + 2 distances, 3 + 1, or 4 +
  // 0) for three unknowns: easting, northing and the orientation of the circle. One is therefore
  // left over to estimate the precision.
  if (n < 2 || (n == 2 && distances < 2) || (n == 3 && distances < 1)) {
    error = georesect_ErrorTooFew;
    return 0;
  }

  // By direction; equal directions keep their order, so that a run is repeatable.
  std::stable_sort(work.begin(), work.end(), [](const georesect_Item &a, const georesect_Item &b) {
    return a.observation.horizontal < b.observation.horizontal;
  });

  geo_nee seed{geo_null, geo_null, geo_null};
  if (!CalcSeedPoint(work.data(), n, seed)) {
    error = georesect_ErrorTooFew;
    return 0;
  }
  geo_nee s{seed.northing, seed.easting, 0.0};
  geo_nee p{geo_null, geo_null, geo_null};
  // Must be set before the adjustment, whose elevation step multiplies by it to turn grid
  // distances back into ground distances.
  m_scale = scaleUsable ? scale : 1.0;
  if (!CalcLeastSquares(work.data(), n, s, p)) {
    error = georesect_ErrorAdjustment;
    return 0;
  }
  // The results are handed over only on success; after a failure the caller's station and
  // precision are unchanged.
  station = s;
  precision = p;
  return 1;
}

int CGeoResect::CalcSeedPoint(georesect_Item *items, int count, geo_nee &seed) {
  // Three directions in closed form, unless the station lies near the circle through the
  // three targets or two directions nearly coincide.
  if (count >= 3) {
    const geo_nee &t0 = items[0].target, &t1 = items[1].target, &t2 = items[2].target;
    const double alpha = geo_normalised_bearing(items[1].observation.horizontal - items[0].observation.horizontal);
    const double beta = geo_normalised_bearing(items[2].observation.horizontal - items[1].observation.horizontal);
    // On the circle the last angle is 0, which rounding may turn into just below 2 pi: it is
    // refused from either side.
    const double circle =
        geo_normalised_bearing(alpha + beta + geo_grid_bearing(t1, t0) - geo_grid_bearing(t1, t2) - geo_pi);
    // 0.017 rad is about one degree, 0.00005 rad about ten seconds of arc.
    const bool wellPlaced = geo_normalised_bearing(alpha + beta - geo_pi) >= 0.017 && circle >= 0.017 &&
                            circle <= geo_two_pi - 0.017 && std::fabs(alpha) >= 0.00005 && std::fabs(beta) >= 0.00005;
    if (wellPlaced) {
      const double cotA = 1.0 / std::tan(alpha), cotB = 1.0 / std::tan(beta);
      const double G = cotA * (t1.northing - t0.northing) + cotB * (t1.northing - t2.northing) - (t2.easting - t0.easting);
      const double H = cotA * (t1.easting - t0.easting) + cotB * (t1.easting - t2.easting) + (t2.northing - t0.northing);
      // phi is the bearing of the line through the station and the middle target. Only tangents of
      // it are used, and these repeat every pi, so the quadrant atan picks does not matter.
      const double phi = std::atan(H / G) + geo_pi;
      const double w = std::tan(phi - alpha);
      const double A = std::tan(beta + phi);
      // w and A are the slopes (easting per northing) of the lines from the station through the
      // first and third targets; t is the northing offset from t0 where they meet. Targets (N, E)
      // = (1, -1), (3, 0), (1, 1) seen 45 degrees apart give w = -1, A = 1, t = -1 and so the
      // station (0, 0).
      const double t = ((t2.easting - t0.easting) - (t2.northing - t0.northing) * A) / (w - A);
      const double northing = t0.northing + t, easting = t0.easting + w * t;
      if (std::isfinite(northing) && std::isfinite(easting)) {
        seed = geo_nee{northing, easting, 0.0};
        return 1;
      }
      // A degenerate configuration the tests above let through: try the distances.
    }
  }

  // Two distances to two different points.
  int first = -1, second = -1;
  // Takes the first item with a distance and the next one whose name differs, ignoring case.
  // Repeated sights to one target cannot form a triangle.
  for (int i = 0; i < count && second < 0; ++i) {
    if (!has_distance(items[i]))
      continue;
    if (first < 0)
      first = i;
    else if (platform::WideCompareNoCase(name_of(items[first]), name_of(items[i])) != 0)
      second = i;
  }
  if (second < 0)
    return 0;
  // Ordered so that the second direction lies clockwise of the first by a in [0, pi].
  double a = geo_normalised_bearing(items[second].observation.horizontal - items[first].observation.horizontal);
  // The order decides on which side of the line between the targets the station falls. Directions
  // of 10 and 350 degrees give a = 340, so the two are swapped and a becomes 20.
  if (a > geo_pi) {
    std::swap(first, second);
    a = geo_two_pi - a;
  }
  const georesect_Item &i1 = items[first], &i2 = items[second];
  const double d1 = i1.observation.distance, d2 = i2.observation.distance;
  const double s = geo_horz_dist(i1.target, i2.target);
  if (s < 0.0005 || d2 < 0.0005)
    return 0;
  // The angle at the second target, by the cosine rule. Measured distances may not quite close the
  // triangle, and the clamp keeps acos defined then.
  const double gamma = std::acos(std::clamp((s * s + d2 * d2 - d1 * d1) / (2.0 * d2 * s), -1.0, 1.0));
  const double back = geo_grid_bearing(i2.target, i1.target);
  geo_nee fromSecond{}, fromFirst{};
  // One position comes from each target; the second also uses the measured angle a. They differ by
  // the measuring errors, so the seed is their mean. With both distances 1, a = 90 degrees and the
  // targets due north and due east, back is 315 and gamma 45: the bearings to the station are 270
  // and 180.
  geo_grid_follow(i2.target, back - gamma, d2, 0.0, fromSecond);
  geo_grid_follow(i1.target, back - a - gamma, d1, 0.0, fromFirst);
  seed = geo_nee{(fromSecond.northing + fromFirst.northing) / 2.0, (fromSecond.easting + fromFirst.easting) / 2.0,
                 0.0};
  return std::isfinite(seed.northing) && std::isfinite(seed.easting) ? 1 : 0;
}

// On entry `station` holds the seed and is corrected in place. Returns 0 when the equations cannot
// be built or solved, a correction is too large, or the iterations run out.
int CGeoResect::CalcLeastSquares(georesect_Item *items, int count, geo_nee &station, geo_nee &precision) {
  int observations = count;
  for (int i = 0; i < count; ++i)
    if (has_distance(items[i]))
      ++observations;
  // Each item gives one direction, plus a distance if flagged. One is taken off for the unknown
  // orientation; SolveNormalEq takes off two more for easting and northing.
  const int redundancy = observations - 1;

  bool converged = false;
  for (int iteration = 0; iteration < kMaxIterations && !converged; ++iteration) {
    // Rebuilt on each pass, because the coefficients depend on the current station.
    CGeoMatrix normal(3, 3);
    if (!BuildNormalEq(normal, items, count, station))
      return 0;
    geo_nee correction{};
    if (!SolveNormalEq(normal, redundancy, correction, precision))
      return 0;
    if (!std::isfinite(correction.northing) || !std::isfinite(correction.easting) ||
        std::fabs(correction.northing) > kDiverged || std::fabs(correction.easting) > kDiverged)
      return 0;
    station.northing += correction.northing;
    station.easting += correction.easting;
    converged = std::fabs(correction.northing) < kConverged && std::fabs(correction.easting) < kConverged;
  }
  if (!converged)
    return 0;

  // Elevation: the mean of the instrument elevations the height observations give.
  double sum = 0.0, sumSq = 0.0;
  int m = 0;
  for (int i = 0; i < count; ++i) {
    const georesect_Item &item = items[i];
    if (!(item.flags & georesect_UseElevation) || !known(item.target.elevation) || !known(item.observation.vertical))
      continue;
    // The zenith angle was measured over the ground distance, not the grid one.
    const double D = geo_horz_dist(station, item.target) * m_scale;
    // The tangent is the rise per metre of horizontal distance. A target at 150 m with a target
    // height of 2 m, seen at a zenith angle of 45 degrees over 100 m, gives 152 - 100 = 52 m.
    const double hi =
        item.target.elevation + item.targetHeight - D * std::tan(geo_half_pi - item.observation.vertical);
    sum += hi;
    sumSq += hi * hi;
    ++m;
  }
  // Without usable heights the plan solution still counts as a success, with a null elevation.
  if (m == 0) {
    station.elevation = geo_null;
    precision.elevation = geo_null;
    return 1;
  }
  const double mean = sum / m;
  station.elevation = mean;
  // A single height observation has no spread of its own: it gets the precision floor.
  double sigma = 0.0;
  // Standard deviation of the mean: elevations 10.00 and 10.02 give 0.01. The inner maximum
  // catches a slightly negative difference caused by rounding.
  if (m > 1)
    sigma = std::sqrt(std::max(0.0, (sumSq - m * mean * mean) / (m - 1)) / m);
  precision.elevation = std::max(sigma, kMinPrecision);
  return 1;
}

// Returns a variance in square radians, not an angle: centring of 0.003 m at 100 m gives 1.8e-9, a
// deviation of nearly 9 seconds of arc.
double CGeoResect::DirCenteringError(double distance, double centering) {
  if (!(distance > 0.0) || !(centering > 0.0))
    return 0.0;
  return 2.0 * centering * centering / (distance * distance);
}

// Fills a symmetric 3 x 3 matrix: the 2 x 2 normal matrix in the order easting, northing, the
// right-hand side in the last column, and the weighted sum of squared residuals in the corner.
int CGeoResect::BuildNormalEq(CGeoMatrix &normal, georesect_Item *items, int count, geo_nee &station) {
  normal.SetOrder(3, 3);
  std::vector<double> dE(static_cast<size_t>(count)), dN(static_cast<size_t>(count)), D2(static_cast<size_t>(count)),
      D(static_cast<size_t>(count)), bearing(static_cast<size_t>(count));
  double sumD = 0.0;
  for (int i = 0; i < count; ++i) {
    const size_t k = static_cast<size_t>(i);
    dE[k] = items[i].target.easting - station.easting;
    dN[k] = items[i].target.northing - station.northing;
    D2[k] = dE[k] * dE[k] + dN[k] * dN[k];
    // Bearings and coefficients divide by this square, so a target within about 22 mm is refused.
    // Written as a negation so that a NaN fails too.
    if (!(D2[k] >= 0.0005))
      return 0; // a target at the station
    D[k] = std::sqrt(D2[k]);
    bearing[k] = geo_grid_bearing(station, items[i].target);
    sumD += D[k];
  }

  double m00 = 0.0, m01 = 0.0, m11 = 0.0, m02 = 0.0, m12 = 0.0, m22 = 0.0;

  // Distances (the reference observation included).
  for (int i = 0; i < count; ++i) {
    if (!has_distance(items[i]))
      continue;
    const size_t k = static_cast<size_t>(i);
    // Change of the distance per unit moved by the station east and north; moving towards the
    // target shortens it, hence the minus signs.
    const double aE = -dE[k] / D[k], aN = -dN[k] / D[k];
    const double v = items[i].observation.distance - D[k];
    // Inverse variance of the distance. At 1000 m it is 9e-6 + 27e-6 = 36e-6, a deviation of 6 mm.
    const double w = 1.0 / (D2[k] * kDistancePpm * kDistancePpm + 3.0 * kDistanceConstant * kDistanceConstant);
    m00 += w * aE * aE;
    m01 += w * aE * aN;
    m11 += w * aN * aN;
    m02 += w * aE * v;
    m12 += w * aN * v;
    m22 += w * v * v;
  }

  // Angles from the reference direction. They share it, so their weight matrix is
  // p ((n-1)/n on the diagonal, -1/n elsewhere).
  const int angles = count - 1;
  if (angles > 0) {
    std::vector<double> aE(static_cast<size_t>(angles)), aN(static_cast<size_t>(angles)), v(static_cast<size_t>(angles));
    for (int i = 1; i < count; ++i) {
      const size_t k = static_cast<size_t>(i), j = k - 1;
      const double observed = geo_normalised_bearing(items[i].observation.horizontal - items[0].observation.horizontal);
      const double computed = geo_normalised_bearing(bearing[k] - bearing[0]);
      // Folding matters near north: observed 0.001 against computed 2 pi - 0.001 must give 0.002,
      // not nearly a full turn.
      v[j] = fold(observed - computed);
      // Derivatives of the bearing to this target minus those of the reference bearing, since the
      // station's movement turns both.
      aE[j] = -dN[k] / D2[k] + dN[0] / D2[0];
      aN[j] = dE[k] / D2[k] - dE[0] / D2[0];
    }
    // All directions share one variance, with the centring part taken at the mean target distance.
    const double variance = kDirectionSigma * kDirectionSigma + DirCenteringError(sumD / count, kCentering);
    const double p = 1.0 / variance;
    // With three directions the weights are 2p/3 on the diagonal and -p/3 beside it. Thanks to the
    // off-diagonal terms the result does not depend on which direction serves as the reference.
    const double diagonal = p * (count - 1) / count, offDiagonal = -p / count;
    for (int r = 0; r < angles; ++r) {
      for (int c = 0; c < angles; ++c) {
        const double w = r == c ? diagonal : offDiagonal;
        const size_t kr = static_cast<size_t>(r), kc = static_cast<size_t>(c);
        m00 += aE[kr] * w * aE[kc];
        m01 += aE[kr] * w * aN[kc];
        m11 += aN[kr] * w * aN[kc];
        m02 += aE[kr] * w * v[kc];
        m12 += aN[kr] * w * v[kc];
        m22 += v[kr] * w * v[kc];
      }
    }
  }

  normal.Set(0, 0, m00);
  normal.Set(0, 1, m01);
  normal.Set(1, 0, m01);
  normal.Set(1, 1, m11);
  normal.Set(0, 2, m02);
  normal.Set(1, 2, m12);
  normal.Set(2, 0, m02);
  normal.Set(2, 1, m12);
  normal.Set(2, 2, m22);
  return 1;
}

int CGeoResect::SolveNormalEq(CGeoMatrix &normal, int redundancy, geo_nee &correction, geo_nee &precision) {
  const double m00 = normal.Get(0, 0), m01 = normal.Get(0, 1), m11 = normal.Get(1, 1);
  const double m02 = normal.Get(0, 2), m12 = normal.Get(1, 2), m22 = normal.Get(2, 2);
  const double det = m00 * m11 - m01 * m01;
  // A determinant near zero means that the observations do not fix the position in both axes; a
  // NaN is refused here as well.
  if (!(std::fabs(det) >= 0.0005))
    return 0;
  // Cramer's rule for the two unknowns; index 0 is easting, index 1 northing.
  correction.easting = (m11 * m02 - m12 * m01) / det;
  correction.northing = (m00 * m12 - m01 * m02) / det;
  correction.elevation = 0.0;
  // Without redundancy there is no estimate of the variance factor: the floor stands.
  const double variance = redundancy > 2 ? m22 / (redundancy - 2) : 0.0;
  // Inverting a 2 x 2 matrix swaps its diagonal, so northing takes m00 and easting m11.
  precision.northing = std::max(std::sqrt(std::max(0.0, variance * m00 / det)), kMinPrecision);
  precision.easting = std::max(std::sqrt(std::max(0.0, variance * m11 / det)), kMinPrecision);
  return 1;
}
