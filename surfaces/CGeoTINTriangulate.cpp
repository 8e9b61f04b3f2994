// Triangulation of a TIN's points, breaklines and boundary rings by the mesh generator, through
// the exchange records of the bridge (surfaces/TriangleBridge.h).
#include <algorithm>
#include <bit>
#include <cassert>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "foundation/GeoCoordinates.h"
#include "foundation/RadixSort.h"
#include "foundation/SetError.h"
#include "foundation/vlVmBuffer.h"
#include "platform/Debug.h"
#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/MeshConstraints.h"
#include "surfaces/MeshRingFit.h"
#include "surfaces/MeshSeeds.h"
#include "surfaces/TriangleBridge.h"

namespace {

constexpr uint32_t kNone = geo_no_index;

// The generator sizes its arrays with int byte counts: an output of 2n triangles of three ints
// each must stay below 2^31 bytes. Inputs beyond these counts are refused (error 4).
constexpr uint32_t kMaxGeneratorPoints = 1u << 26;
constexpr uint32_t kMaxGeneratorSegments = 1u << 26;

// The largest plan coordinate handed to the generator is geo_max_coordinate: well inside what
// its arithmetic survives (its predicates multiply coordinate differences, and a single point
// near 1e306 or 1e308 makes it crash or recurse without end). The least other than zero is
// geotin_kLeastCoordinate (TriangleBridge.h): nearer zero, its exact arithmetic underflows (a
// subnormal number, such as the unset value geo_null, made it build a broken mesh and end the
// process). Points in use and hole and region seeds beyond either are refused with error 1
// before the generator runs.
inline bool Placeable(double northing, double easting) {
  const auto placeable = [](double v) { return (std::fabs(v) <= geo_max_coordinate) & geotin_GeneratorTakes(v); };
  return placeable(northing) & placeable(easting);
}

// The largest minimum angle a quality mesh may ask for, in degrees. The generator's refinement
// is proven to end up to about 20.7 degrees and in practice ends up to about 33 or 34; above
// that it runs for minutes and takes gigabytes without ending. A larger angle (0.7 rad, or a
// value given in degrees by mistake) is refused at once with error 1.
constexpr double kMaxMinAngleDegrees = 34.0;

// Appends a number with three decimals, independent of the locale (the generator's switch
// parser wants a point).
bool AppendFixed3(std::string &s, double value) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (r.ec != std::errc()) return false;
  s.append(buffer, r.ptr);
  return true;
}

// An array of the generator's input; a large one is backed by large pages, as it is filled at
// once.
template <typename T>
T *Allocate(size_t count) {
  const size_t bytes = (count ? count : 1) * sizeof(T);
  return static_cast<T *>(platform::AllocateLargeBlock(bytes));
}

// An order of a TIN's points, in a block of its own (empty: the TIN's order).
struct PointOrder {
  std::unique_ptr<void, decltype(&std::free)> block{nullptr, &std::free};
  uint32_t *points = nullptr;
  uint32_t size = 0;
  bool empty() const { return size == 0; }
};

// The points in use (flag geotin_PointInUse) in the order in which the generator sorts its
// vertices before a plain triangulation: by easting, then by northing. Empty when two of them
// share a plan position: of such points the generator keeps the one its own sort puts first,
// which depends on the order of its input, so that input keeps the TIN's order.
//
// Handed its input in this order, the generator's sort finds it sorted and its vertices lie in
// memory in plan order, which the divide and conquer reaches in blocks; the mesh it makes is
// the same one, triangle for triangle (its halving by medians and its merging depend only on
// the sorted sequence), with the corners numbered in the input's order.
PointOrder PlanOrder(const geotin_Point *points, uint32_t count, uint32_t inUse) {
  // The eastings as unsigned keys in the same order (-0 taken as 0, as the generator compares
  // them), sorted with their points.
  if (inUse == 0) return {};
  // Points and keys twice over, in one block that is filled at once; the order ends at its
  // start, and the rest is given back before the generator runs.
  PointOrder result;
  result.block.reset(platform::AllocateLargeBlock((2 * sizeof(uint32_t) + 2 * sizeof(uint64_t)) * size_t{inUse}));
  if (!result.block) throw std::bad_alloc();
  uint32_t *const start = static_cast<uint32_t *>(result.block.get());
  uint32_t *order = start, *orderTo = start + inUse;
  uint64_t *key = reinterpret_cast<uint64_t *>(orderTo + inUse), *keyTo = key + inUse;
  for (uint32_t i = 0, n = 0; i < count && n < inUse; ++i) {
    if (!(points[i].flags & geotin_PointInUse)) continue;
    const uint64_t bits = std::bit_cast<uint64_t>(points[i].easting + 0.0);
    key[n] = bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
    order[n++] = i;
  }
  vrx_util::RadixSortByKey(inUse, key, order, keyTo, orderTo);
  // Equal eastings by northing; two points at one position end the order.
  const auto northing = [points](uint32_t a, uint32_t b) { return points[a].northing < points[b].northing; };
  for (uint32_t begin = 0, end; begin < inUse; begin = end) {
    for (end = begin + 1; end < inUse && key[end] == key[begin];) ++end;
    if (end - begin < 2) continue;
    std::sort(order + begin, order + end, northing);
    for (uint32_t n = begin + 1; n < end; ++n)
      if (!(points[order[n - 1]].northing < points[order[n]].northing)) return {};
  }
  if (order != start) std::memcpy(start, order, sizeof(uint32_t) * inUse);
  if (void *kept = std::realloc(start, sizeof(uint32_t) * inUse)) {
    static_cast<void>(result.block.release());
    result.block.reset(kept);
  }
  result.points = static_cast<uint32_t *>(result.block.get());
  result.size = inUse;
  return result;
}

// The fit of a run to its rings and the judging of its hole seeds (surfaces/MeshRingFit.h).
using meshringfit::BoundaryLength;
using meshringfit::ChainReach;
using meshringfit::CopyMeshOutput;
using meshringfit::DropPointsOfNoTriangle;
using meshringfit::FreeMeshOutput;
using meshringfit::KeepsSurface;
using meshringfit::LeaveOutSeedsOnSegments;
using meshringfit::MendHoleSeeds;
using meshringfit::NameHolesRunTogether;
using meshringfit::OwnedMeshOutput;
using meshringfit::PinchedHolePartSeeds;
using meshringfit::RingFit;
using meshringfit::RingSide;
using meshringfit::SideRunTwice;
using meshringfit::TwiceMeshTriangleArea;
using meshringfit::UnsoundMesh;

// ---------------------------------------------------------------------------------------------
// Refinement (a quality mesh, an area bound): the points a run may add, and the input's own
// triangulation, whose surface gives them their heights.

// The most points a refinement may add: kAddedPerPoint for each point in use and kAddedAtLeast,
// and with an area bound four for each largest area in the rectangle of the points in use (a
// mesh whose every triangle is no larger than the bound has some 1.25 points for each such area).
// The generator is told so (S and the number), and a run that comes to it is taken for one that
// would not have ended: refined towards a minimum angle near a tiny input angle, or near points
// and segments a few units in the last place apart, the generator adds points closer and closer
// without end (two breaklines from one point 1e-6 to 1e-8 rad apart, in 20 m, refined to 10 or 20
// degrees: up to 3.5 million points, or more than five minutes). Quality meshes of real grounds
// add from none to 16 times their points, of random points a micrometre to a nanometre apart up
// to 40 times.
constexpr uint64_t kAddedPerPoint = 100;
constexpr uint64_t kAddedAtLeast = 10000;

// The marker of a side of the hull in a refinement's run over the hull (below). No marker of the
// TIN's segments: the generator's output segments that carry it are not taken back.
constexpr int kMarkerHullSide = 104;

// The error of a run of the generator that failed: a refinement that came to a bound on its work
// (one that would not have ended) as one out of precision.
geotin_Error ErrorOf(geotin_MeshResult result) {
  if (result == geotin_MeshResult::Precision || result == geotin_MeshResult::Unended) return geotin_ErrorPrecision;
  return result == geotin_MeshResult::NoMemory ? geotin_ErrorNoMemory : geotin_ErrorNothingToTriangulate;
}

// The switches of a run that triangulates its input alone: those given, less the refinement
// (q and a, with their numbers) and the splitting of segments (s).
std::string InputSwitches(const std::string &switches) {
  std::string kept;
  for (size_t k = 0; k < switches.size(); ++k) {
    const char c = switches[k];
    if (c == 'q' || c == 'a') {
      while (k + 1 < switches.size() &&
             (std::isdigit(static_cast<unsigned char>(switches[k + 1])) || switches[k + 1] == '.'))
        ++k;
    } else if (c != 's') {
      kept += c;
    }
  }
  return kept;
}

// The triangulation of a run's input alone (InputSwitches), freed with it. The hole and region
// lists the generator hands back are the input's, and stay with it.
// Its result is the generator's, but Failed where it holds no triangle (`ran`: the generator's).
struct InputTriangulation {
  OwnedMeshOutput mesh;
  geotin_MeshResult ran = geotin_MeshResult::Failed;
  explicit InputTriangulation(const geotin_MeshIO &in) : mesh(in) {}
  geotin_MeshResult Run(const std::string &switches, geotin_MeshIO &in) {
    FreeMeshOutput(mesh.io, in);
    ran = geotin_RunMeshGenerator(InputSwitches(switches).c_str(), &in, &mesh.io);
    mesh.io.holelist = mesh.io.regionlist = nullptr;
    mesh.io.numberofholes = mesh.io.numberofregions = 0;
    return ran == geotin_MeshResult::Ok && (mesh.io.numberoftriangles <= 0 || !mesh.io.trianglelist ||
                                            !mesh.io.pointlist || !mesh.io.neighborlist)
               ? geotin_MeshResult::Failed
               : ran;
  }
};

// Leaves out of `in` the seeds of the holes that the input's run alone (`mesh`, of `in` under
// InputSwitches) leaves out, as a triangulation without refinement judges them: that run fitted to
// the rings (in a copy, `fitted`), and where it does not keep the surface that they tell
// (KeepsSurface), the holes whose seeds empty surface beyond their rings left out and named
// (MendHoleSeeds; `fitted` is then that run made again, fitted). True where holes were left out;
// where that run made again came to a bound on its work, false with what it came to in `unended`.
// Throws std::bad_alloc.
bool LeaveOutHolesAsTheInputsRunDoes(const std::string &switches, geotin_MeshIO &in, const geotin_MeshIO &mesh,
                                     const RingFit &fit, const geotin_Point *points, const geotin_Polygon *holes,
                                     uint32_t numHoles, const geotin_Polygon *regions, uint32_t numRegions,
                                     geotin_MeshIO &fitted, std::string &unended) {
  // (The hole and region lists that `fitted` shares with `in` stay with `in`, which may move them.)
  struct Detached {
    geotin_MeshIO &io;
    ~Detached() {
      io.holelist = io.regionlist = nullptr;
      io.numberofholes = io.numberofregions = 0;
    }
  } detached{fitted};
  CopyMeshOutput(mesh, fitted, in);
  fit(fitted, in);
  if (KeepsSurface(fitted, in, points, holes, numHoles, regions, numRegions)) return false;
  const std::string alone = InputSwitches(switches);
  return MendHoleSeeds(alone.c_str(), alone.c_str(), in, fitted, points, holes, numHoles, fit, &unended);
}

// The sides of a mesh's boundary (of a run over the hull: the hull's, through the points on it),
// each with the surface on its left, appended to `sides` where a triangle on one of them has its
// third corner within `reach` of it: a sliver at the hull. False, `sides` as it was, where none
// has. Throws std::bad_alloc.
bool HullSides(const geotin_MeshIO &mesh, double reach, std::vector<RingSide> &sides) {
  const size_t first = sides.size();
  bool sliver = false;
  const int *across = mesh.neighborlist;
  for (size_t s = 0, S = 3 * static_cast<size_t>(std::max(mesh.numberoftriangles, 0)); s < S; ++s) {
    if (across[s] >= 0) [[likely]]
      continue;
    const size_t t = s / 3, k = s % 3;
    const int a = mesh.trianglelist[3 * t + (k + 1) % 3], b = mesh.trianglelist[3 * t + (k + 2) % 3];
    sides.emplace_back(a, b);
    const double *p = mesh.pointlist + 2 * static_cast<size_t>(a), *q = mesh.pointlist + 2 * static_cast<size_t>(b);
    sliver = sliver || std::fabs(TwiceMeshTriangleArea(mesh, static_cast<int>(t))) < reach * std::hypot(q[0] - p[0], q[1] - p[1]);
  }
  if (!sliver) sides.resize(first);
  return sliver;
}

// The surface of a mesh, linear on each triangle from its corners' first attributes, at plan
// positions: each found by a walk across the triangles from where the last one ended, or from a
// triangle whose centroid lies in the same cell of a coarse grid; where no walk gets there, by
// looking at every triangle. A position on no triangle (beyond the mesh by a rounding) takes the
// height of the nearest triangle at its nearest point, so that no height lies beyond those of
// the corners it comes from; the farthest such position lies off the mesh is kept (Off).
class MeshSurface {
public:
  // Throws std::bad_alloc.
  explicit MeshSurface(const geotin_MeshIO &mesh) : m_mesh(mesh) {
    const int T = mesh.numberoftriangles;
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (size_t p = 0; p < static_cast<size_t>(mesh.numberofpoints); ++p) {
      minX = std::min(minX, mesh.pointlist[2 * p]);
      maxX = std::max(maxX, mesh.pointlist[2 * p]);
      minY = std::min(minY, mesh.pointlist[2 * p + 1]);
      maxY = std::max(maxY, mesh.pointlist[2 * p + 1]);
    }
    m_beyond = 1e-12 * std::max({1.0, std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)});
    m_side = static_cast<int>(std::clamp(std::sqrt(T / 2.0), 1.0, 4096.0));
    m_minX = minX;
    m_minY = minY;
    m_scaleX = maxX > minX ? m_side / (maxX - minX) : 0;
    m_scaleY = maxY > minY ? m_side / (maxY - minY) : 0;
    m_start.assign(static_cast<size_t>(m_side) * static_cast<size_t>(m_side), -1);
    const double wide = 2 * m_beyond * m_beyond;
    for (int t = 0; t < T; ++t) {
      double x = 0, y = 0;
      for (int k = 0; k < 3; ++k) {
        x += Corner(t, k)[0] / 3;
        y += Corner(t, k)[1] / 3;
      }
      const double *a = Corner(t, 0), *b = Corner(t, 1), *c = Corner(t, 2);
      const double ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - a[0], vy = c[1] - a[1], twice = ux * vy - uy * vx;
      m_twiceArea += std::fabs(twice);
      m_start[Cell(x, y)] = t;
      // (A triangle wider than the rounding of the mesh's largest coordinates is no sliver; the
      // square of its longest side is no more than twice the squares of its two from the first
      // corner.)
      if (!(twice * twice > wide * (ux * ux + uy * uy + vx * vx + vy * vy))) [[unlikely]]
        m_slivers = m_slivers || Sliver(t);
    }
    // A cell without a centroid (in a hole, beyond a bay of the outline) takes the triangle of
    // the cell before it in its row, or after it; a row without any, that of the row below or
    // above.
    const size_t side = static_cast<size_t>(m_side);
    for (size_t row = 0; row < side; ++row) {
      int *cells = m_start.data() + row * side;
      for (size_t c = 1; c < side; ++c)
        if (cells[c] < 0) cells[c] = cells[c - 1];
      for (size_t c = side - 1; c-- > 0;)
        if (cells[c] < 0) cells[c] = cells[c + 1];
    }
    for (size_t row = 1; row < side; ++row)
      if (m_start[row * side] < 0) std::copy_n(m_start.data() + (row - 1) * side, side, m_start.data() + row * side);
    for (size_t row = side - 1; row-- > 0;)
      if (m_start[row * side] < 0) std::copy_n(m_start.data() + (row + 1) * side, side, m_start.data() + row * side);
    m_maxSteps = 64 + 8 * m_side;
  }

  // The height at (x, y).
  double At(double x, double y) {
    int t = Walk(m_current, x, y);
    // (A walk stops at a hole's side: from the cell's triangle, and then from those of the cells
    // round it.)
    const size_t cell = Cell(x, y), side = static_cast<size_t>(m_side), row = cell / side, column = cell % side;
    for (int k = 0; k < 9 && t < 0; ++k) {
      const size_t r = row + static_cast<size_t>((k + 4) / 3 % 3) - 1, c = column + static_cast<size_t>((k + 4) % 3) - 1;
      if (r < side && c < side) t = Walk(m_start[r * side + c], x, y);
    }
    if (t < 0) {
      double distance = 0;
      t = Nearest(x, y, distance);
      m_off = std::max(m_off, distance);
    }
    m_current = t;
    return m_slivers ? AmongSlivers(t, x, y) : OnTriangle(t, x, y);
  }
  // How far the farthest position asked lay off the mesh (0: none did).
  double Off() const { return m_off; }
  // The mesh's area (its triangles' areas added).
  double Area() const { return m_twiceArea / 2; }

private:
  const double *Corner(int t, int k) const {
    return m_mesh.pointlist + 2 * static_cast<size_t>(m_mesh.trianglelist[3 * static_cast<size_t>(t) + static_cast<size_t>(k)]);
  }
  double Value(int t, int k) const {
    const size_t p = static_cast<size_t>(m_mesh.trianglelist[3 * static_cast<size_t>(t) + static_cast<size_t>(k)]);
    return m_mesh.pointattributelist ? m_mesh.pointattributelist[p * static_cast<size_t>(m_mesh.numberofpointattributes)] : 0;
  }
  size_t Cell(double x, double y) const {
    const auto index = [this](double v, double from, double scale) {
      const double i = (v - from) * scale;
      return i >= 0 && i < m_side ? static_cast<size_t>(i) : i >= m_side ? static_cast<size_t>(m_side - 1) : size_t{0};
    };
    return index(y, m_minY, m_scaleY) * static_cast<size_t>(m_side) + index(x, m_minX, m_scaleX);
  }
  // How far (x, y) lies to the right of the side from corner k + 1 to corner k + 2 of triangle t
  // (the side facing its neighbour k), times the side's length; from the side's start for the
  // digits.
  double Beyond(int t, int k, double x, double y) const {
    const double *u = Corner(t, (k + 1) % 3), *v = Corner(t, (k + 2) % 3);
    return (v[1] - u[1]) * (x - u[0]) - (v[0] - u[0]) * (y - u[1]);
  }
  // The triangle holding (x, y), walked to from triangle `from`: across a side it lies beyond
  // (those with a triangle beyond them taken in turn, so that the walk does not go round); -1
  // where the walk would leave the mesh by more than a rounding, or takes too long.
  int Walk(int from, double x, double y) {
    if (from < 0 || from >= m_mesh.numberoftriangles) return -1;
    int t = from;
    for (int step = 0; step < m_maxSteps; ++step) {
      int next = -1;
      bool leaves = false;
      for (int j = 0; j < 3 && next < 0; ++j) {
        const int k = static_cast<int>((m_turn + static_cast<unsigned>(j)) % 3);
        const double beyond = Beyond(t, k, x, y);
        if (!(beyond > 0)) continue;
        const int n = m_mesh.neighborlist[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
        if (n >= 0) {
          next = n;
        } else {
          const double *u = Corner(t, (k + 1) % 3), *v = Corner(t, (k + 2) % 3);
          leaves = leaves || beyond > m_beyond * std::hypot(v[0] - u[0], v[1] - u[1]);
        }
      }
      ++m_turn;
      if (next < 0) return leaves ? -1 : t;
      t = next;
    }
    return -1;
  }
  // The triangle that holds (x, y) where a walk stopped in sliver t that does not reach it (by
  // more than `rounding`): a position on the line of a sliver's sides (in the digits) beyond its
  // corners seems inside them all. The walk goes on across the side the position lies beyond,
  // exactly, or else across the side nearest it (not back), until it ends in a triangle that holds
  // it; -1 where it goes nowhere.
  int Holding(int t, double x, double y, double rounding) {
    int previous = -1;
    const auto misses = [&](int u) { return Sliver(u) && Distance(u, x, y) > rounding; };
    for (int step = 0; t >= 0 && misses(t); ++step) {
      if (step == m_maxSteps) return -1;
      const double *corner[3] = {Corner(t, 0), Corner(t, 1), Corner(t, 2)};
      int onward = -1;
      double nearest = HUGE_VAL, along = 0;
      for (int k = 0; k < 3; ++k) {
        const int n = m_mesh.neighborlist[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
        if (n < 0 || n == previous) continue;
        const double *u = corner[(k + 1) % 3], *v = corner[(k + 2) % 3];
        if (meshseeds::Turn(u[0], u[1], v[0], v[1], x, y) < 0) { // (beyond the side, exactly)
          onward = n;
          break;
        }
        if (const double d = FromSide(t, k, x, y, along); d < nearest) {
          nearest = d;
          onward = n;
        }
      }
      if (onward < 0) return -1;
      previous = t;
      t = Walk(onward, x, y);
    }
    return t;
  }
  // The distance from (x, y) to the side of triangle t facing its neighbour k; `along`, where
  // its nearest point lies from corner k + 1 (0) to corner k + 2 (1).
  double FromSide(int t, int k, double x, double y, double &along) const {
    const double *u = Corner(t, (k + 1) % 3), *v = Corner(t, (k + 2) % 3);
    const double dx = v[0] - u[0], dy = v[1] - u[1], length2 = dx * dx + dy * dy;
    along = length2 > 0 ? std::clamp(((x - u[0]) * dx + (y - u[1]) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(x - (u[0] + along * dx), y - (u[1] + along * dy));
  }
  // The distance from (x, y) to triangle t (0 inside it).
  double Distance(int t, double x, double y) const {
    double nearest = HUGE_VAL, along = 0;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      if (Beyond(t, k, x, y) > 0) inside = false;
      nearest = std::min(nearest, FromSide(t, k, x, y, along));
    }
    // (A sliver lies within a rounding of its sides; one whose corners lie in line in the digits
    // has every position on their line "inside".)
    return inside && !Sliver(t) ? 0 : nearest;
  }
  int Nearest(double x, double y, double &distance) const {
    int best = 0;
    distance = HUGE_VAL;
    for (int t = 0; t < m_mesh.numberoftriangles && distance > 0; ++t)
      if (const double d = Distance(t, x, y); d < distance) {
        distance = d;
        best = t;
      }
    return best;
  }
  // The rounding of a plan position (x, y): 1e-12 of its coordinates (at least 1e-12 m). (Of the
  // mesh's largest coordinates, it was a thousand times wider at a point of a local grid beside
  // points at national grid coordinates.)
  static double Rounding(double x, double y) { return 1e-12 * std::max({1.0, std::fabs(x), std::fabs(y)}); }
  // Whether triangle t is a sliver: across its longest side it is no wider than the rounding of its
  // corners' positions. Its plane tells nothing: where a position lies across it is the
  // rounding's, and its corners' weights there anything from 0 to 1.
  bool Sliver(int t) const {
    const double *a = Corner(t, 0), *b = Corner(t, 1), *c = Corner(t, 2);
    const double ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - a[0], vy = c[1] - a[1], wx = c[0] - b[0], wy = c[1] - b[1];
    const double twice = ux * vy - uy * vx;
    const double longest2 = std::max({ux * ux + uy * uy, vx * vx + vy * vy, wx * wx + wy * wy});
    const double rounding = 1e-12 * std::max({1.0, std::fabs(a[0]), std::fabs(a[1]), std::fabs(b[0]), std::fabs(b[1]),
                                              std::fabs(c[0]), std::fabs(c[1])});
    return !(twice * twice > rounding * rounding * longest2);
  }
  // The height at the point of side k of triangle t (the side facing its neighbour k) `along` it.
  double OnSide(int t, int k, double along) const {
    const double a = Value(t, (k + 1) % 3), b = Value(t, (k + 2) % 3);
    const double height = a + along * (b - a);
    return std::fabs(height) <= DBL_MAX ? height : Within(a * (1 - along) + b * along, a, b, a);
  }
  // A height worked out between corners' heights: where its arithmetic overflowed (heights near the
  // largest double), the nearest of them. (Not a number stays so.)
  static double Within(double height, double a, double b, double c) {
    if (std::fabs(height) <= DBL_MAX) [[likely]]
      return height;
    return height > 0 ? std::max({a, b, c}) : height < 0 ? std::min({a, b, c}) : height;
  }
  // The height at (x, y) on triangle t: its plane there, the weights of the corners kept within
  // 0 and 1 (a position beyond it by a rounding); a triangle without area in the digits gives the
  // height at the nearest point of its nearest side.
  [[gnu::always_inline]] double OnTriangle(int t, double x, double y) const {
    const double *a = Corner(t, 0), *b = Corner(t, 1), *c = Corner(t, 2);
    const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    double w[3] = {Beyond(t, 0, x, y) / -twice, Beyond(t, 1, x, y) / -twice, Beyond(t, 2, x, y) / -twice};
    double sum = 0, along = 0;
    for (double &weight : w) sum += weight = std::isfinite(weight) ? std::max(weight, 0.0) : 0;
    if (sum > 0 && twice != 0) [[likely]]
      return Within((w[0] * Value(t, 0) + w[1] * Value(t, 1) + w[2] * Value(t, 2)) / sum, Value(t, 0), Value(t, 1),
                    Value(t, 2));
    double nearest = HUGE_VAL, height = Value(t, 0);
    for (int k = 0; k < 3; ++k)
      if (const double d = FromSide(t, k, x, y, along); d < nearest) {
        nearest = d;
        height = OnSide(t, k, along);
      }
    return height;
  }
  // The height at (x, y), found at triangle t, in a mesh that holds slivers: that of the triangles
  // with area that hold the position or have it on a side within the rounding of its coordinates
  // (of those, the one it lies farthest inside); where only slivers lie so near it, that of the
  // nearest side of a triangle with area (NearestSideWithArea). Neither a sliver's plane (any height
  // between its corners') nor a side of the boundary across slivers is taken: points of a boundary
  // in line within a rounding leave slivers between the chord from the first to the last and the
  // points between, and the chord passes over those points' heights.
  [[gnu::noinline]] double AmongSlivers(int t, double x, double y) {
    const double rounding = Rounding(x, y);
    if (Sliver(t) && Distance(t, x, y) > rounding) {
      // (A walk stopped in a sliver that does not reach the position.)
      double distance = 0;
      const int holding = Holding(t, x, y, rounding);
      t = holding >= 0 ? holding : Nearest(x, y, distance);
    }
    // The triangles within the rounding of the position, from t across the sides within it (round a
    // corner near it, its fan).
    int look[48], looked = 0, best = -1;
    double deepest = -HUGE_VAL;
    look[looked++] = t;
    for (int taken = 0; taken < looked; ++taken) {
      const int u = look[taken];
      double inside = HUGE_VAL, along = 0; // (how far inside its sides the position lies)
      for (int k = 0; k < 3; ++k) {
        const double *p = Corner(u, (k + 1) % 3), *q = Corner(u, (k + 2) % 3);
        const double length = std::hypot(q[0] - p[0], q[1] - p[1]);
        inside = std::min(inside, length > 0 ? -Beyond(u, k, x, y) / length : 0.0);
        const int n = m_mesh.neighborlist[3 * static_cast<size_t>(u) + static_cast<size_t>(k)];
        if (n >= 0 && looked < static_cast<int>(std::size(look)) && FromSide(u, k, x, y, along) <= rounding &&
            std::find(look, look + looked, n) == look + looked)
          look[looked++] = n;
      }
      if (!Sliver(u) && inside > deepest && Distance(u, x, y) <= rounding) {
        deepest = inside;
        best = u;
      }
    }
    return best >= 0 ? OnTriangle(best, x, y) : NearestSideWithArea(t, x, y);
  }
  // The height at (x, y) of the side of a triangle with area nearest it, looked for across the
  // slivers round triangle t (a sliver's neighbours, and theirs); where there are too many, or
  // none has area, among all triangles. A mesh of slivers alone gives t's height.
  double NearestSideWithArea(int t, double x, double y) const {
    int look[64], looked = 0, best = -1, side = 0;
    double nearest = HUGE_VAL, along = 0, at = 0;
    const auto consider = [&](int u) {
      for (int k = 0; k < 3; ++k)
        if (const double d = FromSide(u, k, x, y, along); d < nearest) {
          nearest = d;
          best = u;
          side = k;
          at = along;
        }
    };
    bool whole = true; // (the slivers round t all looked across)
    look[looked++] = t;
    for (int taken = 0; taken < looked; ++taken) {
      const int u = look[taken];
      if (!Sliver(u)) {
        consider(u);
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        const int n = m_mesh.neighborlist[3 * static_cast<size_t>(u) + static_cast<size_t>(k)];
        if (n < 0 || std::find(look, look + looked, n) != look + looked) continue;
        if (looked == static_cast<int>(std::size(look))) {
          whole = false;
          continue;
        }
        look[looked++] = n;
      }
    }
    if (best < 0 || !whole)
      for (int u = 0; u < m_mesh.numberoftriangles; ++u)
        if (!Sliver(u)) consider(u);
    return best >= 0 ? OnSide(best, side, at) : OnTriangle(t, x, y);
  }

  const geotin_MeshIO &m_mesh;
  std::vector<int> m_start; // per cell of the grid, a triangle whose centroid lies in it (-1 none)
  int m_side = 1;           // cells a row and a column
  double m_minX = 0, m_minY = 0, m_scaleX = 0, m_scaleY = 0;
  double m_beyond = 0; // how far beyond the mesh a rounding puts a position
  int m_maxSteps = 0;
  int m_current = 0;
  unsigned m_turn = 0;
  double m_off = 0;       // how far the farthest position asked lay off the mesh
  bool m_slivers = false; // whether the mesh holds a sliver (Sliver)
  double m_twiceArea = 0; // the triangles' areas, twice
};

// Gives the points a refinement added to `out` (those after the input's `given`) the height of
// the input's surface at their position: linear on the triangle of the input's triangulation
// `mesh` that holds each. (The generator gives an added point the plane of the triangle it
// refines, and a circumcentre far beyond a thin triangle took a height extrapolated far beyond
// its corners'.) The points are taken in the order of a grid's cells, row by row and each row
// back and forth, so that each walk starts near where the last one ended. `off`: how far the
// farthest of them lies off the input's triangulation (0: none does); `area`: that triangulation's
// area. Throws std::bad_alloc.
void HeightsFromInput(geotin_MeshIO &out, int given, const geotin_MeshIO &mesh, double &off, double &area) {
  off = 0;
  area = -1;
  if (!out.pointattributelist || out.numberofpointattributes < 1 || out.numberofpoints <= given) return;
  MeshSurface surface(mesh);
  const size_t stride = static_cast<size_t>(out.numberofpointattributes);
  std::vector<std::pair<uint64_t, int>> order;
  order.reserve(static_cast<size_t>(out.numberofpoints - given));
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (int p = given; p < out.numberofpoints; ++p) {
    minX = std::min(minX, out.pointlist[2 * static_cast<size_t>(p)]);
    maxX = std::max(maxX, out.pointlist[2 * static_cast<size_t>(p)]);
    minY = std::min(minY, out.pointlist[2 * static_cast<size_t>(p) + 1]);
    maxY = std::max(maxY, out.pointlist[2 * static_cast<size_t>(p) + 1]);
  }
  const double rows = std::max(1.0, std::floor(std::sqrt(out.numberofpoints - given)));
  const double scaleX = maxX > minX ? rows / (maxX - minX) : 0, scaleY = maxY > minY ? rows / (maxY - minY) : 0;
  for (int p = given; p < out.numberofpoints; ++p) {
    const auto row = static_cast<uint64_t>(std::min(rows - 1, (out.pointlist[2 * static_cast<size_t>(p) + 1] - minY) * scaleY));
    auto column = static_cast<uint64_t>(std::min(rows - 1, (out.pointlist[2 * static_cast<size_t>(p)] - minX) * scaleX));
    if (row % 2) column = static_cast<uint64_t>(rows) - 1 - column;
    order.emplace_back(row << 32 | column, p);
  }
  std::sort(order.begin(), order.end());
  for (const auto &[cell, p] : order)
    out.pointattributelist[stride * static_cast<size_t>(p)] =
        surface.At(out.pointlist[2 * static_cast<size_t>(p)], out.pointlist[2 * static_cast<size_t>(p) + 1]);
  off = surface.Off();
  area = surface.Area();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Exchange records.

void CGeoTIN::ResetDelmesh() {
  geotin_MeshIO &in = m_delmeshIn, &out = m_delmeshOut;
  // The input's arrays are ours (malloc; the point list's block holds the attributes and
  // markers); the output's were made by the generator, except the hole and region lists, which
  // it shares with the input.
  for (void *p : {static_cast<void *>(in.pointlist), static_cast<void *>(in.trianglelist),
                  static_cast<void *>(in.triangleattributelist), static_cast<void *>(in.trianglearealist),
                  static_cast<void *>(in.neighborlist), static_cast<void *>(in.segmentlist),
                  static_cast<void *>(in.segmentmarkerlist), static_cast<void *>(in.holelist),
                  static_cast<void *>(in.regionlist), static_cast<void *>(in.edgelist),
                  static_cast<void *>(in.edgemarkerlist), static_cast<void *>(in.normlist)})
    std::free(p);
  FreeMeshOutput(out, in);
  InitDelmesh();
}

void CGeoTIN::ResetDelmeshInput() {
  geotin_MeshIO &in = m_delmeshIn;
  for (void *p : {static_cast<void *>(in.pointlist), static_cast<void *>(in.trianglelist),
                  static_cast<void *>(in.triangleattributelist), static_cast<void *>(in.trianglearealist),
                  static_cast<void *>(in.neighborlist), static_cast<void *>(in.segmentlist),
                  static_cast<void *>(in.segmentmarkerlist), static_cast<void *>(in.edgelist),
                  static_cast<void *>(in.edgemarkerlist), static_cast<void *>(in.normlist)})
    std::free(p);
  in.pointlist = in.pointattributelist = nullptr;
  in.pointmarkerlist = nullptr;
  in.trianglelist = nullptr;
  in.triangleattributelist = in.trianglearealist = nullptr;
  in.neighborlist = in.segmentlist = in.segmentmarkerlist = nullptr;
  in.edgelist = in.edgemarkerlist = nullptr;
  in.normlist = nullptr;
  in.numberofpoints = in.numberofpointattributes = 0;
  in.numberoftriangles = in.numberoftriangleattributes = 0;
  in.numberofsegments = in.numberofedges = 0;
  // The hole and region lists stay: the output shares them until ResetDelmesh.
}

// ---------------------------------------------------------------------------------------------
// Triangulation.

int CGeoTIN::Triangulate(uint16_t flags, double minAngle, double maxArea, geotin_Error *error) {
  SetError(error, geotin_ErrorNone);
  if (m_numPoints < 3 || !m_points) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  // The points in use are counted first: the generator ends its run fatally with fewer than
  // three, and crashes when they all share one position. Positions that are not finite, beyond
  // geo_max_coordinate or nearer zero than geotin_kLeastCoordinate (Placeable) make no mesh
  // either; nor do such seeds.
  uint32_t inUse = 0;
  bool distinct = false, finite = true;
  const geotin_Point *firstInUse = nullptr;
  for (uint32_t h = 0; h < m_numHoles; ++h) finite = finite && Placeable(m_holes[h].seed.northing, m_holes[h].seed.easting);
  for (uint32_t r = 0; r < m_numRegions; ++r)
    finite = finite && Placeable(m_regions[r].seed.northing, m_regions[r].seed.easting);
  for (uint32_t i = 0; i < m_numPoints; ++i) {
    const geotin_Point &p = m_points[i];
    if (!(p.flags & geotin_PointInUse)) continue;
    ++inUse;
    finite = finite && Placeable(p.northing, p.easting);
    if (!firstInUse)
      firstInUse = &p;
    else if (p.northing != firstInUse->northing || p.easting != firstInUse->easting)
      distinct = true;
  }
  if (inUse < 3 || !distinct || !finite) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  if (inUse > kMaxGeneratorPoints) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }

  // A refinement that may add points (a minimum angle or an area bound, with 0x1 or 0x4), with
  // the most it may add (kAddedPerPoint).
  const bool adds = (flags & (0x10 | 0x20)) && (flags & (0x1 | 0x4));
  uint64_t mostAdded = 0;
  if (adds) {
    mostAdded = kAddedPerPoint * inUse + kAddedAtLeast;
    if ((flags & 0x20) && maxArea > 0) {
      double minE = HUGE_VAL, maxE = -HUGE_VAL, minN = HUGE_VAL, maxN = -HUGE_VAL;
      for (uint32_t i = 0; i < m_numPoints; ++i)
        if (m_points[i].flags & geotin_PointInUse) {
          minE = std::min(minE, m_points[i].easting);
          maxE = std::max(maxE, m_points[i].easting);
          minN = std::min(minN, m_points[i].northing);
          maxN = std::max(maxN, m_points[i].northing);
        }
      const double areas = 4 * ((maxE - minE) * (maxN - minN) / maxArea);
      mostAdded += areas < static_cast<double>(kMaxGeneratorPoints) ? static_cast<uint64_t>(areas) : kMaxGeneratorPoints;
    }
    // (The generator's arrays hold kMaxGeneratorPoints points at most.)
    mostAdded = std::min<uint64_t>(mostAdded, kMaxGeneratorPoints - inUse);
  }

  // The switches; area and angle go in with three decimals, and must not come out as zero.
  std::string switches = "pnzQ";
  try {
    if (flags & 0x2) switches += 'c';
    if (!(flags & 0x1) && !(flags & 0x4)) switches += 'S';
    if (adds) switches += 'S' + std::to_string(mostAdded);
    if (!(flags & 0x8)) switches += 'Y';
    if (flags & 0x4) switches += 's';
    if (flags & 0x20) {
      switches += 'a';
      if (!(maxArea >= 0.0005) || !AppendFixed3(switches, maxArea)) {
        SetError(error, geotin_ErrorNothingToTriangulate);
        return 0;
      }
    }
    if (flags & 0x10) {
      switches += 'q';
      const double degrees = minAngle * 180.0 / geo_pi;
      if (!(minAngle >= 0) || !(degrees <= kMaxMinAngleDegrees) || !AppendFixed3(switches, degrees)) {
        SetError(error, geotin_ErrorNothingToTriangulate);
        return 0;
      }
    }
    if (flags & 0x80) switches += 'i';
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  // A plain triangulation: no constraint reaches the generator and nothing refines the mesh, so
  // that it adds no point. Its points are not handed back (N) nor its hull (P), and its input
  // goes in plan order (PlanOrder).
  bool constrained = m_numHoles || m_numRegions;
  for (uint32_t s = 0; s < m_numSegments && !constrained; ++s) constrained = m_segments[s].marker != geotin_MarkerFree;
  const bool plain = !constrained && !(flags & (0x4 | 0x10 | 0x20 | 0x80));
  PointOrder order; // input point -> TIN point, in plan order; empty for the TIN's order
  try {
    if (plain) {
      switches += "NP";
      order = PlanOrder(m_points, m_numPoints, inUse);
    }
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }

  // Input: the points in use, renumbered; the constraint segments; hole and region seeds.
  ResetDelmesh();
  geotin_MeshIO &in = m_delmeshIn;
  std::vector<uint32_t> renumber;           // TIN point -> input point, kNone when not in use;
                                            // empty when every point is in use (no change)
  std::vector<uint32_t> heldBack;           // pairs of TIN points of the marker-103 segments
  const auto noMemory = [&]() {
    ResetDelmesh();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  };
  try {
    if (inUse < m_numPoints) renumber.assign(m_numPoints, kNone);
    heldBack.reserve(200);
  } catch (const std::bad_alloc &) {
    return noMemory();
  }
  // The positions, elevations and markers in one block, filled at once (ResetDelmesh frees it
  // through the point list).
  in.pointlist = static_cast<double *>(
      platform::AllocateLargeBlock((3 * sizeof(double) + sizeof(int)) * (inUse ? size_t{inUse} : 1)));
  if (!in.pointlist) return noMemory();
  in.pointattributelist = in.pointlist + 2 * size_t{inUse};
  in.pointmarkerlist = reinterpret_cast<int *>(in.pointattributelist + inUse);
  in.numberofpointattributes = 1;
  for (uint32_t i = 0, n = 0; i < m_numPoints; ++i) {
    if (!(m_points[i].flags & geotin_PointInUse)) continue;
    if (!renumber.empty()) renumber[i] = n;
    const geotin_Point &p = m_points[order.empty() ? i : order.points[n]];
    in.pointlist[2 * n] = p.easting;
    in.pointlist[2 * n + 1] = p.northing;
    in.pointattributelist[n] = p.elevation;
    in.pointmarkerlist[n] = p.flags;
    ++n;
  }
  in.numberofpoints = static_cast<int>(inUse);
  // The input points as the TIN's points after the run (the points in use, in their order).
  if (!renumber.empty())
    for (uint32_t n = 0; n < order.size; ++n) order.points[n] = renumber[order.points[n]];

  // TIN point -> input point; the held-back segments are mapped after the answer has replaced
  // the points, so the count is the one from before.
  const uint32_t given = m_numPoints;
  const auto mapped = [&, given](uint32_t p) { return p >= given ? kNone : renumber.empty() ? p : renumber[p]; };
  // Segment count first: every segment and ring side at most.
  uint64_t room = m_numSegments;
  for (uint32_t h = 0; h < m_numHoles; ++h) room += m_holes[h].ringPoints ? m_holes[h].ringSize : 0;
  for (uint32_t r = 0; r < m_numRegions; ++r) room += m_regions[r].ringPoints ? m_regions[r].ringSize : 0;
  if (room > kMaxGeneratorSegments) return noMemory();
  in.segmentlist = Allocate<int>(2 * room);
  in.segmentmarkerlist = Allocate<int>(room);
  in.holelist = Allocate<double>(2 * size_t{m_numHoles});
  in.regionlist = Allocate<double>(4 * size_t{m_numRegions});
  if (!in.segmentlist || !in.segmentmarkerlist || !in.holelist || !in.regionlist) return noMemory();
  int segments = 0;
  const auto addSegment = [&](uint32_t a, uint32_t b, int marker) {
    const uint32_t ia = mapped(a), ib = mapped(b);
    if (ia == kNone || ib == kNone) return;
    in.segmentlist[2 * segments] = static_cast<int>(ia);
    in.segmentlist[2 * segments + 1] = static_cast<int>(ib);
    in.segmentmarkerlist[segments++] = marker;
  };
  try {
    for (uint32_t s = 0; s < m_numSegments; ++s) {
      const geotin_LineSegment &seg = m_segments[s];
      if (seg.marker == geotin_MarkerFree) {
        heldBack.push_back(seg.firstPoint);
        heldBack.push_back(seg.secondPoint);
      } else {
        addSegment(seg.firstPoint, seg.secondPoint, static_cast<int>(seg.marker));
      }
    }
  } catch (const std::bad_alloc &) {
    return noMemory();
  }
  for (uint32_t h = 0; h < m_numHoles; ++h) {
    const geotin_Polygon &hole = m_holes[h];
    in.holelist[2 * h] = hole.seed.easting;
    in.holelist[2 * h + 1] = hole.seed.northing;
    if (hole.ringPoints)
      for (uint32_t k = 0; k < hole.ringSize; ++k)
        addSegment(hole.ringPoints[k], hole.ringPoints[(k + 1) % hole.ringSize], geotin_MarkerHole);
  }
  in.numberofholes = static_cast<int>(m_numHoles);
  for (uint32_t r = 0; r < m_numRegions; ++r) {
    const geotin_Polygon &region = m_regions[r];
    in.regionlist[4 * r] = region.seed.easting;
    in.regionlist[4 * r + 1] = region.seed.northing;
    in.regionlist[4 * r + 2] = 0;  // attribute (no switch asks for attributes)
    in.regionlist[4 * r + 3] = -1; // no area bound
    if (region.ringPoints)
      for (uint32_t k = 0; k < region.ringSize; ++k)
        addSegment(region.ringPoints[k], region.ringPoints[(k + 1) % region.ringSize], geotin_MarkerRegion);
  }
  in.numberofregions = static_cast<int>(m_numRegions);
  in.numberofsegments = segments;
  // How far the constraint set may run a segment from where it is given (ChainReach), worked out
  // once: the points stay as they are.
  double chainReach = -1;
  const auto reach = [&]() {
    if (chainReach < 0) chainReach = ChainReach(in);
    return chainReach;
  };
  // The rings' sides, each both ways (the surface lies on one side of it or the other). Over the
  // hull (0x2) the regions' sides bound no surface: the mesh is fitted to the holes' alone.
  RingFit fit;
  try {
    for (int k = 0; k < segments; ++k) {
      const int marker = in.segmentmarkerlist[k], a = in.segmentlist[2 * k], b = in.segmentlist[2 * k + 1];
      if (marker == geotin_MarkerHole || (marker == geotin_MarkerRegion && !(flags & 0x2))) {
        fit.sides.emplace_back(a, b);
        fit.sides.emplace_back(b, a);
      }
    }
  } catch (const std::bad_alloc &) {
    return noMemory();
  }

  // A refinement's input triangulated alone first: the points the refinement adds take their
  // heights from its surface (HeightsFromInput), and over the hull it shows the slivers there.
  // Points of a straight row of the input lie a rounding inside the hull's side through its ends
  // (or on it, or outside it), and the triangulation of the whole hull holds the slivers between
  // them. Splitting such a side where a point it would add encroaches on it (0x8), the generator
  // put points a rounding from the row's, and then ended the process; without, it walked round
  // the slivers without end looking for where a point goes; and a sliver a few micrometres thin
  // had it add thousands of points to refine round it. Where a point lies within a hundredth of
  // the constraint set's reach of a side of the hull (2e-12 of the largest coordinate, 13
  // micrometres at national grid coordinates), the run is bounded by the sides of the hull as
  // segments in place of the generator's own hull (c): the constraint set runs each through the
  // points within its separation of it (surfaces/TriangleBridge.h), the generator takes away the
  // slivers outside them, and the fit to the rings puts them back into its answer (RingFit, given
  // the sides with the surface on their left), so that the mesh covers the hull as with the
  // generator's own. (Elsewhere the generator's own hull costs less: no constraint set, no fit.)
  // The seeds of holes that lie exactly on a ring's side or a break line (or at a point of one),
  // where the generator would empty whichever piece of surface at them its search came to first,
  // are left out and named where that is its choice (LeaveOutSeedsOnSegments).
  try {
    if (m_numHoles)
      LeaveOutSeedsOnSegments(InputSwitches(switches).c_str(), in, m_numHoles);
  } catch (const std::bad_alloc &) {
    return noMemory();
  }
  InputTriangulation input(in);
  geotin_MeshResult inputRun = geotin_MeshResult::Failed;
  const int givenSegments = segments; // the segments before the hull's sides
  size_t hullSides = SIZE_MAX;        // where the hull's sides begin in fit.sides, where the run is bounded by them
  double hullBoundary = 0;            // the length of the boundary of the input's run over the generator's hull
  bool judged = false;                // holes left out as the run without refinement leaves them
  OwnedMeshOutput judgedMesh(in);     // the input's run (made again without them) fitted to the rings
  bool inputFitted = false;           // whether judgedMesh is the input's run as it stands, fitted
  if (adds) {
    inputRun = input.Run(switches, in);
    if (inputRun == geotin_MeshResult::NoMemory) return noMemory();
    try {
      // The refinement keeps the surface that the input triangulated alone keeps: the holes whose
      // seeds that triangulation leaves out (where the generator joins a hole to the surface round
      // it, or a seed empties all of it) are left out of the refinement, named, before anything
      // is judged by its run. (Judged by a run bounded by the hull's sides below, a hole's seed on
      // the hull was taken for one inside a hole's ring, and the refinement kept the hole and lost
      // the surface round it.)
      if (input.ran == geotin_MeshResult::Ok && m_numHoles) {
        fit.reach = reach();
        std::string bound;
        judged = LeaveOutHolesAsTheInputsRunDoes(switches, in, input.mesh.io, fit, m_points, m_holes, m_numHoles,
                                                 m_regions, m_numRegions, judgedMesh.io, bound);
        if (!bound.empty()) {
          platform::OutputDebugStringW(platform::Utf8ToUtf16("Refined triangulation not made: " + bound).c_str());
          ResetDelmesh();
          SetError(error, geotin_ErrorPrecision);
          return 0;
        }
        inputFitted = judgedMesh.io.numberoftriangles > 0;
        if (judged) inputRun = input.Run(switches, in);
        if (inputRun == geotin_MeshResult::NoMemory) return noMemory();
      }
      // The hull's sides are those of the run's boundary. (Where holes were left out, that run made
      // again and fitted: unfitted, a hole joined to the surface can leave a gap between its sides,
      // which are no sides of the hull.) Whether the refinement so bounded keeps the surface is
      // judged by its answer (below).
      const size_t first = fit.sides.size();
      if (inputRun == geotin_MeshResult::Ok && (flags & 0x2) &&
          HullSides(judged ? judgedMesh.io : input.mesh.io, 1e-2 * reach(), fit.sides)) {
        const size_t count = static_cast<size_t>(segments) + fit.sides.size() - first;
        int *list = Allocate<int>(2 * count), *markers = Allocate<int>(count);
        if (!list || !markers) {
          std::free(list);
          std::free(markers);
          return noMemory();
        }
        std::copy_n(in.segmentlist, 2 * static_cast<size_t>(segments), list);
        std::copy_n(in.segmentmarkerlist, static_cast<size_t>(segments), markers);
        std::free(std::exchange(in.segmentlist, list));
        std::free(std::exchange(in.segmentmarkerlist, markers));
        for (size_t k = first; k < fit.sides.size(); ++k) {
          in.segmentlist[2 * segments] = fit.sides[k].first;
          in.segmentlist[2 * segments + 1] = fit.sides[k].second;
          in.segmentmarkerlist[segments++] = kMarkerHullSide;
        }
        in.numberofsegments = segments;
        switches.erase(switches.find('c'), 1);
        inputFitted = false; // (fitted to the hull's sides too, below)
        hullSides = first;
        hullBoundary = BoundaryLength(input.mesh.io);
      }
      // Parts of holes that the input's triangulation pinched off (a point within the separation
      // of two sides of a hole) are emptied by seeds of their own before the refinement
      // (PinchedHolePartSeeds). Refined, such a part filled with points, and the fit to the
      // rings, which takes it out of a run without refinement, no longer found it: beside a
      // hole 0.15 mm wide, the refinement added its most points there (error 6), or 9,170 and
      // the hole was filled.
      if (inputRun == geotin_MeshResult::Ok && m_numHoles) {
        const std::vector<double> pinched = PinchedHolePartSeeds(input.mesh.io, in, reach());
        if (!pinched.empty()) {
          const size_t count = static_cast<size_t>(in.numberofholes) + pinched.size() / 2;
          if (count > INT32_MAX / 2) return noMemory();
          double *list = static_cast<double *>(std::realloc(in.holelist, 2 * sizeof(double) * count));
          if (!list) return noMemory();
          in.holelist = list;
          std::copy(pinched.begin(), pinched.end(), list + 2 * static_cast<size_t>(in.numberofholes));
          // (The input's triangulation fitted to the rings has these parts out already.)
          in.numberofholes = static_cast<int>(count);
        }
      }
    } catch (const std::bad_alloc &) {
      return noMemory();
    }
  }

  // The run. One that came to a bound on its work (the most points it may add, mostAdded, and the
  // bridge's bounds in proportion to them) has not ended: error 6, the TIN as it was, and what it
  // came to in the debug output.
  //
  // A refinement bounded by the hull's sides keeps the surface that the input's run over the
  // generator's own hull keeps, or is made again over that hull: where it fails, is no sound TIN
  // of the input (less area: where the constraint set cannot run the sides through the points, two
  // of them a rounding apart at a corner, the generator takes away the triangles outside what is
  // left of them, and a hole's seed may empty what it kept), or has a boundary longer than that
  // run's but for the sides' detours through the points within the constraint set's reach of
  // them. (A hole joined to the surface that reaches the hull, a fraction of a millimetre wide,
  // was taken out with the slivers: a notch along the hull, whose sides the refinement may not
  // split, and the refinement left triangles of 237 m2 where 16.8 m2 were asked.)
  std::string messages, unsound;
  geotin_MeshResult result = geotin_MeshResult::Failed;
  geotin_Error failure = geotin_ErrorNone; // where the run failed
  int fittedFrom = INT32_MAX;              // the first of the triangles that the fit to the rings added to the answer
  const geotin_MeshIO &out = m_delmeshOut;
  std::vector<double> seedsGiven; // the hole seeds before the run, where it may be made again
  try {
    if (hullSides != SIZE_MAX) seedsGiven.assign(in.holelist, in.holelist + 2 * static_cast<size_t>(std::max(in.numberofholes, 0)));
  } catch (const std::bad_alloc &) {
    return noMemory();
  }
  for (bool again = hullSides != SIZE_MAX;; again = false) {
    messages.clear();
    unsound.clear();
    failure = geotin_ErrorNone;
    fittedFrom = INT32_MAX;
    result = geotin_RunMeshGenerator(switches.c_str(), &m_delmeshIn, &m_delmeshOut, &messages);
    // A triangulation within rings keeps the surface that they tell: where the constraint set moved
    // the rings' sides, the mesh is fitted to them again (RingFit), and then every region's seed
    // must lie on a triangle and the triangles must hold the area of the regions less the holes.
    // Where they do not (or nothing is left), a hole's seed may have emptied surface
    // (HolesEmptyingSurface): the run is made again without the seeds of such holes, which are
    // named, as is a hole's side that the mesh covers on both hands (NameHolesRunTogether). (Where
    // a refinement's holes were left out as its input's run leaves them, no more are: the run keeps
    // the surface that its input's run keeps, or is no answer, below. A hole's seed exactly on a
    // point may empty a refinement that splits segments, where the input's run keeps the surface.)
    try {
      if (result == geotin_MeshResult::Ok && !plain && (!fit.sides.empty() || m_numHoles)) {
        fit.reach = reach();
        const int added = fit(m_delmeshOut, m_delmeshIn);
        fittedFrom = out.numberoftriangles - added;
        std::string bound; // what the run made again came to, where it did not end
        int fittedAgain = 0;
        const bool mended =
            m_numHoles && !judged &&
            !KeepsSurface(out, m_delmeshIn, m_points, m_holes, m_numHoles, m_regions, m_numRegions) &&
            MendHoleSeeds(switches.c_str(), InputSwitches(switches).c_str(), m_delmeshIn, m_delmeshOut, m_points,
                          m_holes, m_numHoles, fit, &bound, &fittedAgain);
        if (mended) fittedFrom = out.numberoftriangles - fittedAgain;
        if (!bound.empty()) {
          result = geotin_MeshResult::Unended;
          messages = std::move(bound);
        } else if (!mended && !judged) {
          NameHolesRunTogether(out, m_delmeshIn); // (a hole left out is named already)
        } else if (mended && adds && inputRun == geotin_MeshResult::Ok) {
          // The input's run, whose surface gives the added points their heights and judges the answer,
          // made again without the seeds left out: with them, it lacked the surface they emptied.
          inputRun = input.Run(switches, in);
          inputFitted = false;
          if (inputRun == geotin_MeshResult::NoMemory) return noMemory();
        }
      }
    } catch (const std::bad_alloc &) {
      return noMemory();
    }
    if (result == geotin_MeshResult::Unended) messages = "Refined triangulation not made: " + messages;
    // Points the refinement added that the fit left in no triangle (on a hole's side that the
    // constraint set had run through a point beside it, where the mesh was cut back to the side
    // as given) are no part of the surface.
    try {
      if (adds && result == geotin_MeshResult::Ok && (!fit.sides.empty() || m_numHoles))
        DropPointsOfNoTriangle(m_delmeshOut, static_cast<int>(inUse));
    } catch (const std::bad_alloc &) {
      return noMemory();
    }
    if (result != geotin_MeshResult::Ok || out.numberoftriangles <= 0 || !out.trianglelist ||
        (!plain && !out.pointlist) || out.numberofpoints < static_cast<int>(inUse) ||
        (plain && out.numberofpoints != static_cast<int>(inUse))) {
      // A refinement of an input that its run alone meshes is not made for want of precision,
      // never for want of triangles.
      failure = ErrorOf(result);
      if (adds && inputRun == geotin_MeshResult::Ok && failure == geotin_ErrorNothingToTriangulate) {
        failure = geotin_ErrorPrecision;
        try {
          if (messages.empty()) messages = "Refined triangulation not made: the mesh generator's answer holds no triangle.\n";
        } catch (const std::bad_alloc &) {
        }
      }
    }
    // The heights of the points a refinement added, from the input's triangulation, fitted to the
    // rings as the run was: the surface
    // of the TIN that the input triangulated without refinement makes. (Unfitted, it lacked the
    // rings' sides where the constraint set had run them through a point beside them, and its
    // triangles there reached across: heights up to 1.8 m off that surface beside thin holes.)
    // Then the answer must be a sound TIN of what was asked (UnsoundMesh: every triangle turned
    // the TIN's way, its corners finite, every added point on the input's surface, the area the
    // input covers, which the search for the heights adds up); one that is not is no answer: error 6,
    // the TIN as it was, and why in the debug output. (Made over the generator's own hull beside a
    // hole's seed, a refinement folded a triangle over 712 m2 of others, with points 24 m outside
    // the outline, and succeeded.)
    if (failure == geotin_ErrorNone && adds) {
      const bool added = out.numberofpoints > static_cast<int>(inUse);
      if (inputRun != geotin_MeshResult::Ok && added) failure = ErrorOf(inputRun);
      try {
        const bool withInput = inputRun == geotin_MeshResult::Ok;
        fit.reach = reach();
        // (Fitted when its holes' seeds were judged, where nothing has changed since.)
        const geotin_MeshIO &surface = inputFitted ? judgedMesh.io : input.mesh.io;
        if (withInput && !inputFitted && (!fit.sides.empty() || m_numHoles)) fit(input.mesh.io, in);
        double off = 0, area = -1;
        if (failure == geotin_ErrorNone) {
          if (added) HeightsFromInput(m_delmeshOut, static_cast<int>(inUse), surface, off, area);
          unsound = UnsoundMesh(out, withInput ? &surface : nullptr, off, fit.reach, area);
          // (Where the fit to the rings changed the mesh, no side of it is run twice the same way.)
          if (unsound.empty() && (!fit.sides.empty() || m_numHoles)) unsound = SideRunTwice(out, fittedFrom);
          size_t sides = 0;
          if (unsound.empty() && hullSides != SIZE_MAX &&
              BoundaryLength(out, &sides) > hullBoundary * (1 + 1e-9) + 2 * fit.reach * static_cast<double>(sides))
            unsound = "its boundary is longer than its input's";
        }
      } catch (const std::bad_alloc &) {
        return noMemory();
      }
    } else if (failure == geotin_ErrorNone && !plain &&
               (!fit.sides.empty() || m_numHoles || out.numberofpoints > static_cast<int>(inUse))) {
      // A run within rings, its mesh fitted to them, or one that added points (splitting segments):
      // every triangle turned the TIN's way, no side run twice the same way. (Points at one position
      // in a ring, beside points a millimetre apart, made the fit put in triangles between two points
      // at one position, over others; splitting break lines beside points a few micrometres apart
      // at national grid coordinates, the generator put a point on the line of two others and made
      // a triangle of no area.)
      try {
        // (Where the generator added no point, its own triangles are those of its exact arithmetic:
        // only those the fit added are looked at.)
        unsound = UnsoundMesh(out, nullptr, 0, 0, -1, out.numberofpoints == static_cast<int>(inUse) ? fittedFrom : 0);
        if (unsound.empty()) unsound = SideRunTwice(out, fittedFrom);
      } catch (const std::bad_alloc &) {
        return noMemory();
      }
    }
    // Made again over the generator's own hull, the seeds as they were given to the run, with the
    // input's run made again too (fitted to the hull's sides, or without seeds left out).
    if (!again || (failure == geotin_ErrorNone && unsound.empty())) break;
    FreeMeshOutput(m_delmeshOut, m_delmeshIn);
    in.numberofsegments = segments = givenSegments;
    fit.sides.resize(hullSides);
    hullSides = SIZE_MAX;
    switches.insert(4, 1, 'c'); // (after "pnzQ")
    std::copy(seedsGiven.begin(), seedsGiven.end(), in.holelist);
    in.numberofholes = static_cast<int>(seedsGiven.size() / 2);
    inputRun = input.Run(switches, in);
    if (inputRun == geotin_MeshResult::NoMemory) return noMemory();
  }
  if (failure != geotin_ErrorNone) {
    try {
      if (!messages.empty()) platform::OutputDebugStringW(platform::Utf8ToUtf16(messages).c_str());
    } catch (const std::bad_alloc &) {
    }
    ResetDelmesh();
    SetError(error, failure);
    return 0;
  }
  if (!unsound.empty()) {
    const char *heading = adds ? "Refined triangulation not made: the mesh generator's answer is no sound TIN: "
                               : "Triangulation not made: the answer is no sound TIN: ";
    try {
      platform::OutputDebugStringW(platform::Utf8ToUtf16(heading + unsound + ".\n").c_str());
    } catch (const std::bad_alloc &) {
      return noMemory();
    }
    ResetDelmesh();
    SetError(error, geotin_ErrorPrecision);
    return 0;
  }
  FreeMeshOutput(input.mesh.io, in);

  // The answer replaces the TIN's geometry. The point buffer stays, to be overwritten.
  ResetKeepingPointBuffer();
  ResetDelmeshInput();
  const uint32_t P = static_cast<uint32_t>(out.numberofpoints), T = static_cast<uint32_t>(out.numberoftriangles);
  const auto outOfMemoryAfter = [&]() {
    ResetDelmesh();
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  };
  // (The point buffer keeps its room when it has enough; it holds the points of a plain run
  // already.)
  const uint32_t pointRoom = m_pointBuffer ? m_pointBuffer->GetSize() / sizeof(geotin_Point) : 0;
  if (T > UINT32_MAX / 3 || (pointRoom < P && !ReSizePointBuffer(P)) || !CreateTriangleBuffer(T) ||
      !CreateEdgeBuffer(3 * T))
    return outOfMemoryAfter();
  if (plain) {
    // The generator's points are the points in use, in their order: they move down over the
    // others.
    for (uint32_t i = 0, n = 0; i < given; ++i)
      if (m_points[i].flags & geotin_PointInUse) {
        const geotin_Point p = m_points[i];
        m_points[n++] = geotin_Point{p.northing, p.easting, p.elevation, geotin_PointInUse};
      }
  } else {
    for (uint32_t i = 0; i < P; ++i)
      m_points[i] = geotin_Point{out.pointlist[2 * i + 1], out.pointlist[2 * i],
                                 out.pointattributelist ? out.pointattributelist[i] : 0.0, geotin_PointInUse};
  }
  m_numPoints = m_numActivePoints = P;
  geotin_FreeMeshArray(m_delmeshOut.pointlist);
  geotin_FreeMeshArray(m_delmeshOut.pointattributelist);
  geotin_FreeMeshArray(m_delmeshOut.pointmarkerlist);
  m_delmeshOut.pointlist = m_delmeshOut.pointattributelist = nullptr;
  m_delmeshOut.pointmarkerlist = nullptr;
  DeferPointIndex();
  MaxMinNEE();

  // Breaklines come back as the generator placed them (split where they cross); the rings of
  // holes and regions are derived again below; held-back segments return as they were. Where
  // the segments' array cannot hold them, memory has run out (error 4): no TIN with a break
  // line or a ring missing is a success.
  uint64_t segmentRoom = heldBack.size() / 2;
  for (int s = 0; out.segmentlist && out.segmentmarkerlist && s < out.numberofsegments; ++s)
    segmentRoom += out.segmentmarkerlist[s] == geotin_MarkerBreakLine;
  if (segmentRoom >= kNone || !ReserveSegments(static_cast<uint32_t>(segmentRoom))) return outOfMemoryAfter();
  if (out.segmentlist && out.segmentmarkerlist)
    for (int s = 0; s < out.numberofsegments; ++s) {
      const int a = out.segmentlist[2 * s], b = out.segmentlist[2 * s + 1];
      if (out.segmentmarkerlist[s] == geotin_MarkerBreakLine && a >= 0 && b >= 0)
        AddSegment(static_cast<uint32_t>(a), static_cast<uint32_t>(b), geotin_MarkerBreakLine);
    }
  for (size_t k = 0; k + 1 < heldBack.size(); k += 2) {
    const uint32_t a = mapped(heldBack[k]), b = mapped(heldBack[k + 1]);
    if (a != kNone && b != kNone) AddSegment(a, b, geotin_MarkerFree);
  }

  // Triangles, with their edges from the neighbour list (neighbour i lies opposite corner i).
  m_numTriangles = m_numActiveTriangles = T;
  BuildGeneratorTriangles(out.trianglelist, out.neighborlist, order.points, order.size);
  order = PointOrder{};
  if (m_numEdges) ReSizeEdgeBuffer(m_numEdges);
  ResetDelmesh();
  CheckTriangleEdgeAssociations();
  RebuildTinQuadTree();
  if (!BuildHolesAndRegions(error) || !BuildHoleAndRegionSegments()) return outOfMemoryAfter();
  assert(IndicesValid());
  return 1;
}

void CGeoTIN::BuildGeneratorTriangles(const int *corners, const int *neighbours, const uint32_t *pointOfCorner,
                                      uint32_t mapped) {
  const uint32_t T = m_numTriangles, P = m_numPoints;
  geotin_Triangle *const triangles = m_triangles;
  if (!triangles) return;
  // Triangles [begin, end) with their corners; with the neighbours they name across their sides
  // when `named` (side k joins corners k and k + 1 and faces the neighbour opposite corner
  // k + 2). False when one of them is invalid.
  const auto fill = [&](uint32_t begin, uint32_t end, bool named) {
    bool allKnown = true;
    for (uint32_t t = begin; t < end; ++t) {
      const int *c = corners + 3 * size_t{t};
      uint32_t v[3];
      bool known = true;
      for (int k = 0; k < 3; ++k) {
        known = known && c[k] >= 0 && static_cast<uint32_t>(c[k]) < P;
        v[k] = static_cast<uint32_t>(c[k]);
        if (pointOfCorner && v[k] < mapped) v[k] = pointOfCorner[v[k]];
      }
      if (!known) v[0] = v[1] = v[2] = kNone;
      allKnown = allKnown && known;
      geotin_Triangle &tri = triangles[t];
      tri = geotin_Triangle{{v[0], v[1], v[2]}, {kNone, kNone, kNone}, {0, 0, 0}, 0};
      if (named) {
        const int *nb = neighbours + 3 * size_t{t};
        uint32_t across[3];
        for (int k = 0; k < 3; ++k) {
          const int n = nb[k == 0 ? 2 : k - 1];
          across[k] = n >= 0 && static_cast<uint32_t>(n) < T ? static_cast<uint32_t>(n) : kNone;
        }
        SetNamedNeighbours(tri, across);
      }
    }
    return allKnown;
  };
  // On several threads, a plain mesh of several chunks is filled and linked at once, the chunks
  // side by side. Its edges, numbers and fields, planes, area (the areas added in triangle order
  // to the same start) and flags (every corner is a point in use already) are what the linking
  // in order makes (CGeoTINLink.cpp). (On one thread the linking in order is the faster: it
  // checks less.)
  const double area = m_area;
  if (neighbours && T > kLinkChunk && platform::WorkerThreads() > 1 &&
      LinkTrianglesAtOnce([&](uint32_t begin, uint32_t end) { return fill(begin, end, true); }, [](double) {}) ==
          LinkResult::kLinked)
    return;
  // Anything else (an invalid triangle, a neighbour list that is not a plain mesh's), linked in
  // order from a fresh start, a chunk at a time, each filled just before (while it is in the
  // cache).
  m_numEdges = 0;
  m_area = area;
  m_numActiveTriangles = T;
  for (uint32_t first = 0; first < T; first += kLinkChunk) {
    const uint32_t last = first + std::min(kLinkChunk, T - first);
    fill(first, last, false);
    BuildAllTriangleEdges(neighbours, first, last);
  }
}

int CGeoTIN::AddBreakLine(uint32_t count, const geo_nee *vertices) {
  if (count < 2 || !vertices) return 0;
  // Room for its segments first, so that a break line goes in whole or not at all.
  if (uint64_t{m_numSegments} + count - 1 >= kNone || !ReserveSegments(m_numSegments + count - 1)) return 0;
  if (!AddPoints(count, vertices, nullptr, geotin_PointInUse)) return 0;
  uint32_t previous = FindPoint(vertices[0], 0, InUseFilter);
  for (uint32_t i = 1; i < count; ++i) {
    const uint32_t p = FindPoint(vertices[i], 0, InUseFilter);
    if (previous == kNone || p == kNone || !AddSegment(previous, p, geotin_MarkerBreakLine)) break;
    previous = p;
  }
  return 1;
}

void CGeoTIN::ResetKeepingPointBuffer() {
  vrx_lib::vlVmBuffer *const pointBuffer = std::exchange(m_pointBuffer, nullptr);
  m_points = nullptr;
  Reset();
  delete std::exchange(m_pointBuffer, pointBuffer);
  m_points = pointBuffer ? static_cast<geotin_Point *>(pointBuffer->GetData()) : nullptr;
}

int CGeoTIN::SetTriangulation(uint32_t count, const int *corners, const int *neighbours, const uint32_t *breaklines,
                              uint32_t breaklineCount, geotin_Error *error) {
  SetError(error, geotin_ErrorNone);
  const uint32_t P = m_numPoints;
  bool known = count > 0 && corners && neighbours && count <= UINT32_MAX / 3 && (breaklines || !breaklineCount);
  for (size_t c = 0; known && c < 3 * size_t{count}; ++c) known = corners[c] >= 0 && static_cast<uint32_t>(corners[c]) < P;
  for (size_t c = 0; known && c < 2 * size_t{breaklineCount}; ++c) known = breaklines[c] < P;
  if (!known) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  // As Triangulate takes the generator's answer: the point buffer stays, the rest is made anew.
  ResetKeepingPointBuffer();
  ResetDelmesh();
  const auto outOfMemory = [&]() {
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  };
  if (!CreateTriangleBuffer(count) || !CreateEdgeBuffer(3 * count)) return outOfMemory();
  for (uint32_t i = 0; i < P; ++i) m_points[i].flags = geotin_PointInUse;
  m_numPoints = m_numActivePoints = P;
  DeferPointIndex();
  MaxMinNEE();
  if (!ReserveSegments(breaklineCount)) return outOfMemory();
  for (uint32_t s = 0; s < breaklineCount; ++s)
    AddSegment(breaklines[2 * s], breaklines[2 * s + 1], geotin_MarkerBreakLine);
  m_numTriangles = m_numActiveTriangles = count;
  BuildGeneratorTriangles(corners, neighbours);
  if (m_numEdges) ReSizeEdgeBuffer(m_numEdges);
  CheckTriangleEdgeAssociations();
  RebuildTinQuadTree();
  if (!BuildHolesAndRegions(error) || !BuildHoleAndRegionSegments()) return outOfMemory();
  assert(IndicesValid());
  return 1;
}
