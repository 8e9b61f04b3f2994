// The cut/fill TIN's best-fit and balancing operations: design planes fitted to the ground
// (free, through a hinge line, or several joined along hinge lines) and planes or design TINs
// moved vertically until the cut balances the fill. The cut/fill TIN is the workspace: every
// trial rebuilds it and reads its volumes.
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoMatrix.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoPlane.h"

namespace {

// Balancing passes: a plane or a design TIN, and a set of planes.
constexpr int kFixedPasses = 52;
constexpr int kFixedPlanesPasses = 26;
// Reweighting passes of the least-squares fit and its convergence.
constexpr int kFitPasses = 101;
constexpr double kFitConvergence = 1e-7;
// Trials and rounds of the searches.
constexpr int kMaxTrials = 500;
constexpr int kMaxRounds = 10;
// A step-size probe grows the step tenfold while the objective hardly reacts; it stops after
// this many probes, so that an objective that never reacts cannot grow the step without end.
constexpr int kMaxStepProbes = 20;
// A gain below this (cubic units) is no improvement.
constexpr double kGain = 0.5;

// One triangle of a fitted surface: its centroid and plan area.
struct Sample {
  double northing, easting, elevation, area;
};

// The triangles of a TIN that are not deleted, as samples; appended to `out`.
void AppendSamples(const CGeoTIN &tin, std::vector<Sample> &out) {
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if ((tri.flags & geotin_TriangleDeleted) || tri.vertex[0] == geo_no_index) continue;
    geo_nee c[3];
    bool known = true;
    for (int k = 0; k < 3; ++k) {
      const geotin_Point &p = *tin.NthPoint(tri.vertex[k]);
      c[k] = geo_nee{p.northing, p.easting, p.elevation};
      known = known && !geo_is_null(p.elevation);
    }
    if (!known) continue;
    out.push_back(Sample{(c[0].northing + c[1].northing + c[2].northing) / 3,
                         (c[0].easting + c[1].easting + c[2].easting) / 3,
                         (c[0].elevation + c[1].elevation + c[2].elevation) / 3, geo_triangle_area(c[0], c[1], c[2])});
  }
}

// The plain means of the centroids.
void Means(const std::vector<Sample> &samples, double &northing, double &easting, double &elevation) {
  northing = easting = elevation = 0;
  for (const Sample &s : samples) {
    northing += s.northing;
    easting += s.easting;
    elevation += s.elevation;
  }
  const double n = static_cast<double>(samples.size());
  northing /= n;
  easting /= n;
  elevation /= n;
}

// The weighted normal equations of z = c + bE.dE + bN.dN, added into rows and columns
// at..at+2 of the matrix and the right side.
void AddNormalEquations(CGeoMatrix &m, std::vector<double> &rhs, int at, const Sample &s, double meanNorthing,
                        double meanEasting, double w) {
  const double dE = s.easting - meanEasting, dN = s.northing - meanNorthing, z = s.elevation;
  const double row[3] = {dE, dN, 1.0};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.Set(at + r, at + c, m.Get(at + r, at + c) + w * row[r] * row[c]);
    rhs[at + r] += w * z * row[r];
  }
}

// x = inverse(m) x rhs; false when the matrix cannot be inverted or the solution is not finite.
bool Solve(CGeoMatrix &m, const std::vector<double> &rhs, std::vector<double> &x) {
  if (!m.Invert()) return false;
  const int n = m.RowOrder();
  x.assign(n, 0.0);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) x[r] += m.Get(r, c) * rhs[c];
    if (!std::isfinite(x[r])) return false;
  }
  return true;
}

// Moves the plane up by dz, keeping its kind and slopes.
void RaisePlane(CGeoPlane &plane, double dz) {
  geo_nee point = plane.PointOnSurface();
  point.elevation += dz;
  if (plane.Method() == geoplane_Flat)
    plane.SetFlatPlane(point);
  else
    plane.SetSlopingPlane(point, plane.MainfallOrientation(), plane.Mainfall(), plane.Crossfall());
}

// Sets the plane through a point with grid north as its orientation and the slopes (rises
// per metre) towards north and east.
void SetNorthPlane(CGeoPlane &plane, const geo_nee &point, double northSlope, double eastSlope) {
  plane.SetSlopingPlane(point, 0.0, std::atan(northSlope), std::atan(eastSlope));
}

// The samples of the ground's triangles and their means; false when there are none or memory ran
// out.
bool GroundSamples(const CGeoTIN &ground, std::vector<Sample> &samples, double &meanN, double &meanE, double &meanZ) {
  try {
    AppendSamples(ground, samples);
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (samples.empty()) return false;
  Means(samples, meanN, meanE, meanZ);
  return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Balancing.

double CGeoCutFillTIN::PlaneStep(double step, double extraVolume) const {
  if (m_cutVolume == 0 && step < 0 && extraVolume > 0) return step / 2;
  if (m_fillVolume == 0 && step > 0 && extraVolume < 0) return step / 2;
  return step;
}

int CGeoCutFillTIN::BalanceVertically(const std::function<bool()> &build, const std::function<void(double)> &raise,
                                      double ratio, double tolerance, double extraVolume, bool plane) {
  // The imbalance of a fresh build; false when the build fails.
  double D = 0;
  const auto rebuild = [&]() {
    if (!build()) return false;
    D = m_cutVolume - ratio * m_fillVolume + extraVolume;
    return std::isfinite(D);
  };
  double s = 0;
  for (int pass = 1; rebuild(); ++pass) {
    if (std::fabs(D) < tolerance) return 1;
    const double previous = s;
    s = D / Area();
    if (plane) s = PlaneStep(s, extraVolume);
    raise(s);
    if (pass == kFixedPasses) {
      // The last pass steps half back, as the balance has not been found.
      s = (previous - s) / 2;
      raise(s);
      return rebuild() && std::fabs(D) < tolerance ? 1 : 0;
    }
  }
  return 0;
}

int CGeoCutFillTIN::FixedPlane(CGeoPlane *plane, CGeoSurface *existing, double ratio, double tolerance,
                               double extraVolume, CProgressCtrl *progress, int quick) {
  CGeoTIN *ground = PlainTINOf(existing);
  if (!plane || !ground) return 0;
  // The plane is balanced unbounded; its perimeter comes back afterwards.
  const CGeoPolyLine perimeter = plane->Perimeter();
  plane->Perimeter().Reset();
  int result = 0;
  {
    LentSurface planeHolder(plane, geosurf_Plane), groundHolder(ground, geosurf_TIN);
    result = BalanceVertically(
        [&] { return SetSurfaces(planeHolder.Holder(), groundHolder.Holder(), progress, quick) && HasArea(); },
        [&](double dz) { RaisePlane(*plane, dz); }, ratio, tolerance, extraVolume, true);
  }
  plane->SetPerimeter(perimeter);
  ForgetSurfaces();
  return result;
}

int CGeoCutFillTIN::FixedTIN(CGeoTIN *design, CGeoSurface *existing, double ratio, double tolerance,
                             double extraVolume, CProgressCtrl *progress) {
  CGeoTIN *ground = PlainTINOf(existing);
  // The design must not be this TIN: every build empties it.
  if (!design || !ground || design == this) return 0;
  const auto raise = [&](double dz) {
    CGeo7PTrans shift(geo_nee{0, 0, 0}, 0, 0, 0, 0, 0, dz, 1, 0, 0);
    design->GridTransform(shift);
  };
  int result = 0;
  {
    LentSurface designHolder(design, geosurf_TIN), groundHolder(ground, geosurf_TIN);
    result = BalanceVertically(
        [&] { return SetSurfaces(designHolder.Holder(), groundHolder.Holder(), progress, 0) && HasArea(); }, raise,
        ratio, tolerance, extraVolume, false);
  }
  ForgetSurfaces();
  return result;
}

int CGeoCutFillTIN::FixedPlanes(int n, CGeoPlane *planes, CGeoTIN *tins, double ratio, double tolerance,
                                double extraVolume, CProgressCtrl *) {
  if (n < 1 || !planes || !tins) return 0;
  int result = 0;
  {
    std::vector<std::unique_ptr<LentSurface>> planeHolders, tinHolders;
    std::vector<double> areas(static_cast<size_t>(n), 0.0);
    try {
      for (int i = 0; i < n; ++i) {
        planeHolders.emplace_back(new LentSurface(&planes[i], geosurf_Plane));
        tinHolders.emplace_back(new LentSurface(&tins[i], geosurf_TIN));
      }
    } catch (const std::bad_alloc &) {
      ForgetSurfaces();
      return 0;
    }
    double total = 0;
    bool measured = false;
    for (int pass = 0; pass < kFixedPlanesPasses; ++pass) {
      double cut = 0, fill = 0;
      total = 0;
      measured = true;
      for (int i = 0; i < n && measured; ++i) {
        // A pair that cannot be built fails the whole balance.
        measured = SetCutFillSurfaces(planeHolders[i]->Holder(), tinHolders[i]->Holder(), 1) != 0;
        cut += m_cutVolume;
        fill += m_fillVolume;
        areas[i] = Area();
        total += areas[i];
      }
      measured = measured && total > 0;
      if (!measured) break;
      const double D = cut - ratio * fill + extraVolume;
      if (!std::isfinite(D)) break;
      if (std::fabs(D) < tolerance) {
        result = 1;
        break;
      }
      const double s = PlaneStep(D / total, extraVolume);
      for (int i = 0; i < n; ++i) RaisePlane(planes[i], s);
    }
    // Each plane carries the ratio and its share of the extra volume by area.
    if (measured)
      for (int i = 0; i < n; ++i) {
        planes[i].SetExtraImportVolume(extraVolume != 0 ? extraVolume * areas[i] / total : 0.0);
        planes[i].SetCutFillRatio(ratio);
      }
  }
  ForgetSurfaces();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Best fit.

int CGeoCutFillTIN::BestFitPlane(CGeoPlane *plane, CGeoSurface *existing, double ratio, double tolerance,
                                 double extraVolume, CProgressCtrl *progress) {
  CGeoTIN *ground = PlainTINOf(existing);
  if (!plane || !ground) return 0;
  std::vector<Sample> samples;
  double meanN, meanE, meanZ;
  if (!GroundSamples(*ground, samples, meanN, meanE, meanZ)) return 0;

  // Weighted least squares (weight: the squared plan area); with a ratio other than 1 the
  // centroids above the plane weigh `ratio` times as much, and the fit is repeated until it
  // settles.
  double bE = 0, bN = 0, c = meanZ;
  for (int pass = 0; pass < kFitPasses; ++pass) {
    CGeoMatrix m(3, 3);
    std::vector<double> rhs(3, 0.0), x;
    for (const Sample &s : samples) {
      double w = s.area * s.area;
      if (ratio != 1 && s.elevation - (bE * (s.easting - meanE) + bN * (s.northing - meanN) + c) > 0) w *= ratio;
      AddNormalEquations(m, rhs, 0, s, meanN, meanE, w);
    }
    if (!Solve(m, rhs, x)) return 0;
    const bool settled =
        std::fabs(x[0] - bE) < kFitConvergence && std::fabs(x[1] - bN) < kFitConvergence && std::fabs(x[2] - c) < kFitConvergence;
    bE = x[0];
    bN = x[1];
    c = x[2];
    if (ratio == 1 || settled) break;
  }
  SetNorthPlane(*plane, geo_nee{meanN, meanE, c}, bN, bE);
  plane->Perimeter().Reset();

  // A trial: the plane through P with the two slopes, balanced, scored by its weighted
  // earthwork.
  geo_nee P{};
  const auto score = [&](double east, double north, double &V) {
    SetNorthPlane(*plane, P, north, east);
    if (!FixedPlane(plane, existing, ratio, tolerance, 0, progress, 1)) return false;
    V = m_cutVolume + ratio * m_fillVolume;
    return true;
  };
  if (!FixedPlane(plane, existing, ratio, tolerance, 0, progress, 1)) return 0;
  const double V0 = m_cutVolume + ratio * m_fillVolume;
  P = plane->PointOnSurface();

  // The step sizes: a change of slope that moves the objective noticeably but not wildly.
  double steps[2] = {0.01, 0.01};
  for (int axis = 0; axis < 2; ++axis) {
    double &step = steps[axis];
    bool reduced = false;
    for (int probe = 0; probe < kMaxStepProbes && step > 1e-9; ++probe) {
      const double before = step;
      double V;
      if (!(axis == 0 ? score(bE + step, bN, V) : score(bE, bN + step, V))) return 0;
      const double D = std::fabs(V - V0);
      if (D > 0.01 * std::fabs(V0)) {
        step /= 10;
        reduced = true;
      } else if (D < kGain) {
        step *= 10;
        if (reduced) break;
      }
      if (step == before) break;
    }
  }
  double sE = steps[0], sN = steps[1];

  // Pattern search: crossfall steps about the centre, and for each a run of mainfall steps.
  enum Direction { None, Up, Down };
  double cE = bE, eE = bE, eN = bN, eV = V0, v = V0, v0 = V0, lastRound = 1e200;
  Direction preferred = None;
  int trials = 0;
  for (int round = 1;; ++round) {
    double dE = -sE;
    bool eastUp = true;
    double before = v0; // the value before the last mainfall run
    for (;;) {
      const double gained = before - v;
      if (dE > 0 && eastUp && gained <= kGain) {
        eastUp = false;
        dE = 0;
      } else if (dE != 0 && !eastUp && gained <= kGain) {
        break;
      }
      dE += eastUp ? sE : -sE;
      before = v;

      // The mainfall run from the best mainfall so far.
      const double baseN = eN;
      double dN = 0;
      bool northUp = true, lastImproved = false, anyImprovement = false, reversed = false;
      for (int m = 0;; ++m) {
        if (m == 0) {
          dN = dE == 0 ? 0 : -sN;
          northUp = true;
        } else if (m == 1) {
          if (dE != 0 && preferred == None) break;
          if (preferred == Down) northUp = false;
        } else if (!lastImproved) {
          if (anyImprovement || reversed) break;
          dN = 0;
          northUp = !northUp;
          reversed = true;
        }
        dN += northUp ? sN : -sN;
        if (trials > kMaxTrials) break;
        ++trials;
        double V;
        if (!score(cE + dE, baseN + dN, V)) return 0;
        lastImproved = v - V > kGain;
        if (lastImproved) {
          v = V;
          if (eV > v) {
            eE = cE + dE;
            eN = baseN + dN;
            eV = v;
          }
          if (dN > 0) {
            preferred = Up;
            anyImprovement = true;
          } else if (dN < 0) {
            preferred = Down;
            anyImprovement = true;
          }
        }
      }
    }
    if (round == kMaxRounds || sE <= 1e-9 || sN <= 1e-9 || trials >= kMaxTrials) break;
    sE /= 10;
    sN /= 10;
    cE = eE;
    v = v0 = eV;
    preferred = None;
    if (!(lastRound - eV > 1)) break;
    lastRound = eV;
  }

  // The best slopes, balanced with the caller's extra volume on a fully built cut/fill TIN.
  SetNorthPlane(*plane, P, eN, eE);
  return FixedPlane(plane, existing, ratio, tolerance, extraVolume, progress, 0);
}

int CGeoCutFillTIN::BestFitPlaneThruLine(CGeoPlane *plane, CGeoSurface *existing, double, CGeoLine *hinge,
                                         CProgressCtrl *progress) {
  CGeoTIN *ground = PlainTINOf(existing);
  if (!plane || !ground || !hinge || !hinge->Ok3DGrid()) return 0;
  std::vector<Sample> samples;
  double meanN, meanE, meanZ;
  if (!GroundSamples(*ground, samples, meanN, meanE, meanZ)) return 0;

  // The least-squares plane that passes through both ends of the hinge line (two Lagrange
  // conditions added to the normal equations).
  const geo_nee h1 = hinge->StartPt().Grid(), h2 = hinge->EndPt().Grid();
  const double e1 = h1.easting - meanE, n1 = h1.northing - meanN, e2 = h2.easting - meanE, n2 = h2.northing - meanN;
  CGeoMatrix m(5, 5);
  std::vector<double> rhs(5, 0.0), x;
  for (const Sample &s : samples) AddNormalEquations(m, rhs, 0, s, meanN, meanE, s.area * s.area);
  const double conditions[2][3] = {{e1, n1, 1.0}, {e2, n2, 1.0}};
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < 3; ++c) {
      m.Set(3 + k, c, conditions[k][c]);
      m.Set(c, 3 + k, conditions[k][c]);
    }
  rhs[3] = h1.elevation;
  rhs[4] = h2.elevation;
  if (!Solve(m, rhs, x)) return 0;
  SetNorthPlane(*plane, geo_nee{meanN, meanE, x[2]}, x[1], x[0]);
  plane->Perimeter().Reset();

  int result = 0;
  {
    LentSurface planeHolder(plane, geosurf_Plane);
    const auto build = [&]() {
      if (!SetSurfaces(planeHolder.Holder(), existing, progress, 0)) return false;
      CalcVolumes();
      return HasArea();
    };
    [&] {
      if (!build()) return;
      const double cut0 = m_cutVolume, fill0 = m_fillVolume;
      const double orientation = hinge->GridAzimuth(), mainfall = hinge->GeoidGrade();
      const double across = plane->SlopeAt(orientation + geo_half_pi);
      if (geo_is_null(orientation) || geo_is_null(mainfall) || geo_is_null(across)) return;
      // Every trial turns the plane about the hinge line: the cross slope t + delta.
      double t = std::tan(across);
      const auto trial = [&](double delta) {
        plane->SetSlopingPlane(h1, orientation, mainfall, std::atan(t + delta));
        return build();
      };

      // The step size: a tilt that changes cut or fill by about a hundredth.
      double s = 0.01;
      bool reduced = false;
      for (int probe = 0; probe < kMaxStepProbes && s > 1e-7; ++probe) {
        const double before = s;
        if (!trial(s)) return;
        const double dc = std::fabs(m_cutVolume - cut0), df = std::fabs(m_fillVolume - fill0);
        if (dc > 0.01 * cut0 || df > 0.01 * fill0) {
          s /= 10;
          reduced = true;
        } else if (dc < 0.5 * cut0 && df < 0.5 * fill0) {
          s *= 10;
          if (reduced) break;
        }
        if (s == before) break;
      }

      // Rounds of steps up, then down, from the best cross slope, each round with a tenth of
      // the step.
      double best = t, bestD = std::fabs(cut0 - fill0), lastRound = 1e200;
      int trials = 0;
      for (int round = 1;; ++round) {
        double delta = 0;
        bool up = true, improved = false, first = true;
        while (trials < kMaxTrials) {
          if (up && !first && !improved) {
            up = false;
            delta = 0;
          } else if (!up && !improved) {
            break;
          }
          delta += up ? s : -s;
          if (!trial(delta)) return;
          ++trials;
          first = false;
          const double D = std::fabs(m_cutVolume - m_fillVolume);
          improved = bestD - D > kGain;
          if (improved) {
            best = t + delta;
            bestD = D;
          } else if (!up) {
            break;
          }
        }
        if (round == kMaxRounds || s <= 1e-7 || trials >= kMaxTrials) break;
        s /= 10;
        t = best;
        if (!(lastRound - bestD > 1)) break;
        lastRound = bestD;
      }
      // The cut/fill TIN keeps the last trial's state.
      plane->SetSlopingPlane(h1, orientation, mainfall, std::atan(best));
      result = 1;
    }();
  }
  ForgetSurfaces();
  return result;
}

int CGeoCutFillTIN::BestFitPlanes(int n, CGeoPlane *planes, CGeoTIN *tins, geocutfill_HingeLines *hinges,
                                  double ratio, double tolerance, double extraVolume, CProgressCtrl *progress) {
  if (n < 1 || !planes || !tins || (n > 1 && !hinges)) return 0;
  for (int f = 0; f < n - 1; ++f) {
    const geocutfill_HingeLines &h = hinges[f];
    if (h.firstPlane < 0 || h.firstPlane >= n || h.secondPlane < 0 || h.secondPlane >= n ||
        h.firstPlane == h.secondPlane)
      return 0;
  }
  std::vector<std::vector<Sample>> samples(static_cast<size_t>(n));
  std::vector<Sample> all;
  try {
    for (int i = 0; i < n; ++i) {
      AppendSamples(tins[i], samples[i]);
      all.insert(all.end(), samples[i].begin(), samples[i].end());
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (all.empty()) return 0;
  double meanN, meanE, meanZ, S = 0;
  Means(all, meanN, meanE, meanZ);
  for (const Sample &s : all) S += s.area;
  // The weights are the squared areas scaled by S^2 / (number of triangles), which keeps the
  // normal equations near 1 whatever the size of the triangles.
  const double W = S * S / static_cast<double>(all.size());
  if (!(W > 0)) return 0;

  // Plane i's three unknowns at 3i, then two Lagrange multipliers per hinge line: the two
  // planes have the same elevation at both ends of the hinge line.
  const int order = 5 * n - 2;
  CGeoMatrix m(order, order);
  std::vector<double> rhs(static_cast<size_t>(order), 0.0), x;
  for (int i = 0; i < n; ++i)
    for (const Sample &s : samples[i]) AddNormalEquations(m, rhs, 3 * i, s, meanN, meanE, s.area * s.area / W);
  for (int f = 0; f < n - 1; ++f) {
    CGeoLine &line = hinges[f].hingeLine;
    const geo_nee ends[2] = {line.StartPt().Grid(), line.EndPt().Grid()};
    const int A = 3 * hinges[f].firstPlane, B = 3 * hinges[f].secondPlane;
    for (int k = 0; k < 2; ++k) {
      if (geo_is_null(ends[k].northing) || geo_is_null(ends[k].easting)) return 0;
      const int r = 3 * n + 2 * f + k;
      const double row[3] = {ends[k].easting - meanE, ends[k].northing - meanN, 1.0};
      for (int c = 0; c < 3; ++c) {
        m.Set(r, A + c, row[c]);
        m.Set(r, B + c, -row[c]);
        m.Set(A + c, r, row[c]);
        m.Set(B + c, r, -row[c]);
      }
    }
  }
  if (!Solve(m, rhs, x)) return 0;
  for (int i = 0; i < n; ++i) SetNorthPlane(planes[i], geo_nee{meanN, meanE, x[3 * i + 2]}, x[3 * i + 1], x[3 * i]);
  return FixedPlanes(n, planes, tins, ratio, tolerance, extraVolume, progress);
}
