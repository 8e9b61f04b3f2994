// The TIN of 10,000, 100,000 and 1,000,000 random points (one a square metre) against the mesh
// generator (the Triangle library) called directly, with the worker threads capped at 1 and
// uncapped:
//   - AddPoints and Triangulate(0x42) (the points added with duplicates skipped, the input
//     staged, the generator's run through the bridge, the TIN built from the answer with its
//     edges, planes and boundary rings, and whatever index it builds at once) against one
//     call of the generator's triangulate on the same points and switches, its input staged
//     beforehand (goal <= 1.2 at 100,000 and 1,000,000 points);
//   - the cost per point relative to 10,000 points, of both;
//   - a quality mesh of 25 degrees over the hull, Triangulate(0x53) (the input's own
//     triangulation, the refinement, and the added points' heights from the first) against one
//     call of the generator with the same refinement ("pnzQcYq25"), at 10,000 and 100,000
//     points (no goal: the row shows what the heights of the added points cost); at 10,000
//     points (or the size given) the same within a region ring with six hole rings (a square, a
//     hexagon, and slots 1 mm, 5 cm, 1 m and 1 mm wide; the random points in them left out),
//     CreateRegion and CreateHole with their seeds, against the generator given the rings'
//     sides and the same seeds; and over a hull of six straight sides of 50 to 200 points each
//     in line within a rounding round a jittered grid (the slivers along the hull: the run
//     bounded by the hull's sides tried, its fit), against the generator on the same points;
//   - a plain triangulation within a region ring of 400 points a metre round the random points,
//     AddPoints, CreateRegion and Triangulate(0x40) (the run, the fit of its mesh to the ring and
//     the check of the answer, the TIN built), against one call of the generator on the same
//     points with the ring's sides as segments and the same switches ("pnzQSY"), at 10,000 and
//     100,000 points;
//   - the peak memory of a process that builds the TIN against one that runs the generator
//     directly (each a fresh process running this program with --peak=tin:N:T or
//     --peak=direct:N:T, T the cap on the worker threads; both hold the same random points).
// Both sides get the same memory: the generator's blocks come from the same allocator with the
// same large-page advice whether it runs through the bridge or directly (TriangleBridge.cpp's
// trimalloc), and the sides are timed in turn, each run starting from an allocator that keeps
// no free memory (bench/BenchRatios.h), so that neither finds memory the other faulted in.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "bench/TinBench.h"
#include "geometry/GeoFunctions.h"
#include "platform/Parallel.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kQualityAngle = 25 * kPi / 180;

// A site: its points, and the rings of its regions and holes as numbers of its points.
struct Site {
  std::vector<geo_nee> points;
  std::vector<std::vector<uint32_t>> regions, holes;
};

// One TIN made from the site with `flags` (and `angle`, radians): the points added, the rings
// made regions and holes (CreateRegion, CreateHole: the sides as segments, a seed each),
// triangulated unless `triangulate` is false; false when a step failed.
bool MakeTIN(Site &site, std::unique_ptr<CGeoTIN> &tin, uint16_t flags = 0x42, double angle = 0,
             bool triangulate = true) {
  tin = std::make_unique<CGeoTIN>();
  geotin_Error error;
  if (!tin->AddPoints(static_cast<uint32_t>(site.points.size()), site.points.data(), &error, geotin_PointInUse))
    return false;
  for (std::vector<uint32_t> &ring : site.regions)
    if (!tin->CreateRegion(static_cast<uint32_t>(ring.size()), ring.data())) return false;
  for (std::vector<uint32_t> &ring : site.holes)
    if (!tin->CreateHole(static_cast<uint32_t>(ring.size()), ring.data())) return false;
  return !triangulate || tin->Triangulate(flags, angle, 0, &error);
}

// The generator's input for the site as the TIN hands it over: every point (none shares a
// position), the regions' sides and then the holes' as segments with the TIN's markers, and the
// seeds that CreateRegion and CreateHole give the rings. Empty when the TIN cannot be made.
bench::DirectInput DirectInputOf(Site &site) {
  bench::DirectInput input(site.points);
  std::unique_ptr<CGeoTIN> tin;
  if (!MakeTIN(site, tin, 0, 0, false) || tin->NumberOfPoints() != site.points.size())
    return bench::DirectInput(std::vector<geo_nee>());
  const auto sides = [&](const std::vector<uint32_t> &ring, int marker) {
    for (size_t k = 0; k < ring.size(); ++k) {
      input.segments.push_back(static_cast<int>(ring[k]));
      input.segments.push_back(static_cast<int>(ring[(k + 1) % ring.size()]));
      input.segmentMarkers.push_back(marker);
    }
  };
  for (const std::vector<uint32_t> &ring : site.regions) sides(ring, geotin_MarkerRegion);
  for (const std::vector<uint32_t> &ring : site.holes) sides(ring, geotin_MarkerHole);
  for (uint32_t h = 0; h < tin->NumberOfHoles(); ++h) {
    const geo_nee &seed = tin->NthHole(h)->seed;
    input.holes.insert(input.holes.end(), {seed.easting, seed.northing});
  }
  for (uint32_t r = 0; r < tin->NumberOfRegions(); ++r) {
    const geo_nee &seed = tin->NthRegion(r)->seed;
    input.regions.insert(input.regions.end(), {seed.easting, seed.northing, 0, -1}); // (no attribute, no area bound)
  }
  return input;
}

// The TIN's build of the site with `flags` against the generator's direct run with `switches`
// on the same input, `runs` timed runs of each.
bench::PairTimes SiteAgainstDirect(Site &site, int runs, uint16_t flags, double angle, const char *switches) {
  bench::DirectInput input = DirectInputOf(site);
  std::unique_ptr<CGeoTIN> tin;
  bench::DirectOutput result;
  bool failed = input.z.empty();
  const bench::PairTimes t = bench::Alternate(
      bench::Rounds{.runs = runs}, [&] { failed |= !MakeTIN(site, tin, flags, angle); },
      [&] {
        bench::TriangulateDirectly(input, result, switches);
        failed |= result.out.numberoftriangles == 0;
      },
      [&] {
        tin.reset();
        result.Free();
        bench::ReturnMemory();
      });
  if (failed) std::fprintf(stderr, "a triangulation of %zu points (flags 0x%X) failed\n", site.points.size(), flags);
  return failed ? bench::PairTimes{} : t;
}

// The TIN's build with `flags` against the generator's direct run with `switches` on n points.
bench::PairTimes TINAgainstDirect(uint32_t n, uint16_t flags = 0x42, double angle = 0,
                                  const char *switches = bench::kPlainSwitches) {
  Site site{bench::RandomPoints(n), {}, {}};
  const bool refines = flags & 0x10;
  const int runs = n >= 1000000 ? 9 : n >= 100000 ? (refines ? 9 : 21) : refines ? 21 : 41;
  return SiteAgainstDirect(site, runs, flags, angle, switches);
}

// A quality mesh of 25 degrees over the hull of n points against the generator's direct run
// with the same refinement.
bench::PairTimes QualityMeshAgainstDirect(uint32_t n) {
  return TINAgainstDirect(n, 0x53, kQualityAngle, "pnzQcYq25");
}

// Plan positions of a site, from its south-west corner (bench::kEast, bench::kNorth).
struct Plan {
  double x, y;
};

// Appends the ring's corners to the site's points as new points (elevations as
// bench::RandomPoints gives them); returns their numbers.
std::vector<uint32_t> AddRing(Site &site, const std::vector<Plan> &ring, std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> z(100, 140);
  std::vector<uint32_t> numbers;
  for (const Plan &p : ring) {
    numbers.push_back(static_cast<uint32_t>(site.points.size()));
    site.points.push_back(geo_nee{bench::kNorth + p.y, bench::kEast + p.x, z(rng)});
  }
  return numbers;
}

// The closed polygon of `corners` with each side cut into pieces no longer than `step`.
std::vector<Plan> Densified(const std::vector<Plan> &corners, double step) {
  std::vector<Plan> ring;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Plan a = corners[i], b = corners[(i + 1) % corners.size()];
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)));
    for (int k = 0; k < pieces; ++k) ring.push_back({a.x + (b.x - a.x) * k / pieces, a.y + (b.y - a.y) * k / pieces});
  }
  return ring;
}

// A ring of 400 points a metre round the square of RandomPoints(n).
std::vector<Plan> RingRound(uint32_t n) {
  const double side = bench::Side(n) + 2;
  return Densified({{-1, -1}, {side - 1, -1}, {side - 1, side - 1}, {-1, side - 1}}, side / 100 * (1 + 1e-9));
}

// RandomPoints(n) inside a region ring of 400 points a metre round them.
Site RingedSite(uint32_t n) {
  Site site{bench::RandomPoints(n), {}, {}};
  std::mt19937_64 rng(7);
  site.regions.push_back(AddRing(site, RingRound(n), rng));
  return site;
}

// A slot `length` long and `width` wide centred at (x, y), turned by `angle` from east, its
// long sides cut into pieces no longer than `step`.
std::vector<Plan> Slot(double x, double y, double length, double width, double angle, double step) {
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<Plan> corners;
  for (const Plan &p : {Plan{-length / 2, -width / 2}, Plan{length / 2, -width / 2}, Plan{length / 2, width / 2},
                        Plan{-length / 2, width / 2}})
    corners.push_back({x + p.x * c - p.y * s, y + p.x * s + p.y * c});
  return Densified(corners, step);
}

// RingedSite(n) with six hole rings, the random points inside them left out: a square and a
// hexagon, and slots 1 mm, 5 cm, 1 m and 1 mm wide at several angles.
Site HoledSite(uint32_t n) {
  const double s = bench::Side(n);
  std::vector<Plan> hexagon;
  for (int k = 0; k < 6; ++k)
    hexagon.push_back({0.75 * s + 0.06 * s * std::cos(k * kPi / 3), 0.25 * s + 0.06 * s * std::sin(k * kPi / 3)});
  const std::vector<std::vector<Plan>> holes = {
      Densified({{0.15 * s, 0.15 * s}, {0.25 * s, 0.15 * s}, {0.25 * s, 0.25 * s}, {0.15 * s, 0.25 * s}}, 1),
      Densified(hexagon, 1.5),
      Slot(0.55 * s, 0.6 * s, 0.3 * s, 0.001, 0, 2),
      Slot(0.3 * s, 0.75 * s, 0.15 * s, 0.05, kPi / 3, 1),
      Slot(0.7 * s, 0.85 * s, 0.2 * s, 1, kPi / 6, 2),
      Slot(0.5 * s, 0.35 * s, 0.1 * s, 0.001, kPi / 4, 1)};
  Site site;
  std::vector<std::vector<geo_nee>> outlines;
  for (const std::vector<Plan> &hole : holes) {
    outlines.emplace_back();
    for (const Plan &p : hole) outlines.back().push_back(geo_nee{bench::kNorth + p.y, bench::kEast + p.x, 0});
  }
  for (const geo_nee &p : bench::RandomPoints(n))
    if (std::none_of(outlines.begin(), outlines.end(), [&](const std::vector<geo_nee> &o) {
          return geo_point_in_poly(static_cast<int>(o.size()), o.data(), &p);
        }))
      site.points.push_back(p);
  std::mt19937_64 rng(7);
  site.regions.push_back(AddRing(site, RingRound(n), rng));
  for (const std::vector<Plan> &hole : holes) site.holes.push_back(AddRing(site, hole, rng));
  return site;
}

// About n points over a convex hull of six straight sides of 50 to 200 points each, in line
// within a rounding (each moved by up to 1e-11 m across its side), round a grid of a metre
// jittered by up to 0.35 m and kept half a metre inside the sides.
Site StraightHullSite(uint32_t n) {
  const Plan shape[] = {{0, 0}, {90, -10}, {140, 30}, {135, 110}, {60, 130}, {-10, 70}};
  const int counts[] = {120, 80, 200, 150, 50, 110};
  constexpr size_t kCorners = std::size(shape);
  double twiceArea = 0;
  for (size_t i = 0; i < kCorners; ++i) {
    const Plan a = shape[i], b = shape[(i + 1) % kCorners];
    twiceArea += a.x * b.y - b.x * a.y;
  }
  const double scale = std::sqrt(2 * n / twiceArea);
  std::vector<Plan> corners;
  for (const Plan &p : shape) corners.push_back({p.x * scale, p.y * scale});
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> across(-1e-11, 1e-11), jitter(-0.35, 0.35);
  std::vector<Plan> hull;
  for (size_t i = 0; i < kCorners; ++i) {
    const Plan a = corners[i], b = corners[(i + 1) % kCorners];
    const double length = std::hypot(b.x - a.x, b.y - a.y), nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;
    for (int k = 0; k < counts[i]; ++k) {
      const double t = static_cast<double>(k) / counts[i], d = across(rng);
      hull.push_back({a.x + (b.x - a.x) * t + d * nx, a.y + (b.y - a.y) * t + d * ny});
    }
  }
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (const Plan &p : corners) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  std::vector<Plan> inside;
  for (double y = std::floor(minY); y <= maxY; ++y)
    for (double x = std::floor(minX); x <= maxX; ++x) {
      const Plan p{x + jitter(rng), y + jitter(rng)};
      bool within = true;
      for (size_t i = 0; i < kCorners && within; ++i) {
        const Plan a = corners[i], b = corners[(i + 1) % kCorners];
        within = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / std::hypot(b.x - a.x, b.y - a.y) > 0.5;
      }
      if (within) inside.push_back(p);
    }
  Site site;
  AddRing(site, hull, rng);
  AddRing(site, inside, rng);
  return site;
}

// The peak resident memory, in KiB, of this program run as `--peak=<what>:<n>:<threads>`; 0
// when it could not be measured.
long PeakOfChild(const char *what, uint32_t n, unsigned threads) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 0;
  self[len] = 0;
  const std::string command =
      std::string("'") + self + "' --peak=" + what + ":" + std::to_string(n) + ":" + std::to_string(threads);
  FILE *child = popen(command.c_str(), "r");
  if (!child) return 0;
  long kib = 0;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = 0;
  return pclose(child) == 0 ? kib : 0;
}

// Runs one side of the memory comparison in this process and prints its peak (KiB).
int MeasurePeak(const char *spec) {
  char what[16] = {};
  unsigned n = 0, threads = 0;
  if (std::sscanf(spec, "%15[a-z]:%u:%u", what, &n, &threads) != 3) return 1;
  platform::SetWorkerThreadLimit(threads);
  const std::vector<geo_nee> points = bench::RandomPoints(n);
  if (std::strcmp(what, "tin") == 0) {
    CGeoTIN tin;
    if (!tin.AddPoints(n, points.data(), nullptr, geotin_PointInUse) || !tin.Triangulate(0x42, 0, 0, nullptr)) return 1;
  } else if (std::strcmp(what, "direct") == 0) {
    bench::DirectInput input(points);
    bench::DirectOutput result;
    bench::TriangulateDirectly(input, result);
    result.Free();
  } else {
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--peak=", 7) == 0) return MeasurePeak(argv[i] + 7);
  bench::FixAllocatorThresholds();

  bench::RatioTable time("AddPoints + Triangulate(0x42) / the generator called directly (goal <= 1.2 at 100k and 1M):");
  // A size on the command line measures that size alone.
  std::vector<uint32_t> sizes(std::begin(bench::kSizes), std::end(bench::kSizes));
  if (argc > 1) sizes.assign(1, static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)));
  bench::ForEachThreadCount([&](int column) {
    for (uint32_t n : sizes) time.Add(std::to_string(n) + " points", column, TINAgainstDirect(n));
  });
  time.Print();
  std::printf("\nCost per point at 1,000,000 / at 10,000 points (the TIN's, and the generator's):\n");
  for (int column = 0; column < bench::kThreadColumns; ++column) {
    const bench::PairTimes small = time.At("10000 points", column), large = time.At("1000000 points", column);
    if (small.Ratio() > 0 && large.Ratio() > 0)
      std::printf("  %-12s %6.2f   (%.2f)\n", column ? "all threads" : "1 thread", large.lib / small.lib / 100,
                  large.base / small.base / 100);
  }

  // (The holes' and the straight hull's rows at 10,000 points, or the size given.)
  bench::RatioTable quality("Triangulate(0x53, 25 degrees) / the generator's quality mesh called directly:");
  bench::ForEachThreadCount([&](int column) {
    for (uint32_t n : sizes)
      if (n <= 100000) quality.Add(std::to_string(n) + " points", column, QualityMeshAgainstDirect(n));
    for (uint32_t n : argc > 1 ? sizes : std::vector<uint32_t>{10000}) {
      Site holed = HoledSite(n), hull = StraightHullSite(n);
      quality.Add(std::to_string(n) + " points, region and 6 holes", column,
                  SiteAgainstDirect(holed, 15, 0x53, kQualityAngle, "pnzQcYq25"));
      quality.Add(std::to_string(n) + " points, straight hull sides", column,
                  SiteAgainstDirect(hull, 15, 0x53, kQualityAngle, "pnzQcYq25"));
    }
  });
  quality.Print();

  bench::RatioTable ringed(
      "AddPoints + CreateRegion + Triangulate(0x40) within a region ring of 400 points / the generator called "
      "directly with the ring's sides (\"pnzQSY\"):");
  bench::ForEachThreadCount([&](int column) {
    for (uint32_t n : sizes)
      if (n <= 100000) {
        Site site = RingedSite(n);
        ringed.Add(std::to_string(n) + " points", column,
                   SiteAgainstDirect(site, n >= 100000 ? 9 : 15, 0x40, 0, "pnzQSY"));
      }
  });
  ringed.Print();

  std::printf("\nPeak memory of the TIN's process / the generator's (goal <= 1.3):\n");
  for (unsigned threads : {1u, 0u})
    for (uint32_t n : bench::kSizes) {
      const long tin = PeakOfChild("tin", n, threads), direct = PeakOfChild("direct", n, threads);
      if (tin > 0 && direct > 0)
        std::printf("  %-12s %8u points: %6.2f   (%ld MiB against %ld MiB)\n", threads ? "1 thread" : "all threads", n,
                    static_cast<double>(tin) / direct, tin / 1024, direct / 1024);
    }
  return 0;
}
