// The TIN of 1,000,000 random points, reported at the end as ratios against baselines measured
// in the same run:
//   - the bridge's run of the generator (its lock, floating-point save and restore, output
//     diversion and allocation records) against one direct call of the generator's
//     triangulate on the same input: the bridge's own overhead, which should stay small; and
//     the whole CGeoTIN::Triangulate (points in use counted, input staged, the TIN built from
//     the answer with its edges, point and triangle indexes and boundary rings) against the
//     same direct call;
//   - elevations through the TIN iterator, for positions that move a little at a time (the
//     machine-guidance pattern, where the walk takes few steps) and for random positions,
//     against a search of the triangle index for every position;
//   - writing and reading the TIN's .tix file against writing and reading as many bytes raw.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "platform/File.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "surfaces/TriangleBridge.h"

// The generator's entry point, declared here so that its header stays with the bridge; the
// TIN's exchange record has the generator's layout.
struct triangulateio;
extern "C" void triangulate(char *, struct triangulateio *, struct triangulateio *, struct triangulateio *);

namespace {

constexpr int kPoints = 1000000;

const std::vector<geo_nee> &Points() {
  static const std::vector<geo_nee> points = [] {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> n(5000000, 5002000), e(500000, 502000), z(100, 140);
    std::vector<geo_nee> p(kPoints);
    for (geo_nee &q : p) q = geo_nee{n(rng), e(rng), z(rng)};
    return p;
  }();
  return points;
}

// The TIN of the points, made once.
CGeoTIN &Tin() {
  static CGeoTIN *tin = [] {
    auto *t = new CGeoTIN;
    t->AddPoints(kPoints, Points().data(), nullptr, geotin_PointInUse);
    t->Triangulate(0x42, 0, 0, nullptr);
    return t;
  }();
  return *tin;
}

void BM_TriangulateThroughTheTIN(benchmark::State &state) {
  const std::vector<geo_nee> &points = Points();
  for (auto _ : state) {
    state.PauseTiming();
    auto tin = std::make_unique<CGeoTIN>();
    tin->AddPoints(kPoints, points.data(), nullptr, geotin_PointInUse);
    state.ResumeTiming();
    geotin_Error error;
    if (!tin->Triangulate(0x42, 0, 0, &error)) state.SkipWithError("triangulation failed");
    benchmark::DoNotOptimize(tin->NumberOfTriangles());
    state.PauseTiming();
    tin.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TriangulateThroughTheTIN)->Iterations(3)->Unit(benchmark::kMillisecond);

// The generator's run alone: staged input, direct (0) or through the bridge (1).
void BM_TriangulateDirectly(benchmark::State &state) {
  const std::vector<geo_nee> &points = Points();
  std::vector<double> xy(2 * points.size()), z(points.size());
  std::vector<int> markers(points.size(), 1);
  for (size_t i = 0; i < points.size(); ++i) {
    xy[2 * i] = points[i].easting;
    xy[2 * i + 1] = points[i].northing;
    z[i] = points[i].elevation;
  }
  char switches[] = "pnzQcSY";
  for (auto _ : state) {
    geotin_MeshIO in{}, out{};
    in.pointlist = xy.data();
    in.pointattributelist = z.data();
    in.pointmarkerlist = markers.data();
    in.numberofpoints = static_cast<int>(points.size());
    in.numberofpointattributes = 1;
    in.numberofcorners = out.numberofcorners = 3;
    if (state.range(0) == 1) {
      if (geotin_RunMeshGenerator(switches, &in, &out) != geotin_MeshResult::Ok) state.SkipWithError("failed");
    } else {
      std::fenv_t env;
      std::fegetenv(&env);
      triangulate(switches, reinterpret_cast<triangulateio *>(&in), reinterpret_cast<triangulateio *>(&out), nullptr);
      std::fesetenv(&env);
    }
    benchmark::DoNotOptimize(out.numberoftriangles);
    state.PauseTiming();
    for (void *p : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointattributelist),
                    static_cast<void *>(out.pointmarkerlist), static_cast<void *>(out.trianglelist),
                    static_cast<void *>(out.neighborlist), static_cast<void *>(out.segmentlist),
                    static_cast<void *>(out.segmentmarkerlist)})
      geotin_FreeMeshArray(p);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TriangulateDirectly)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Query positions: a track of small steps, or random positions, inside the points' square.
std::vector<CGeoPoint> Queries(bool track) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> n(5000010, 5001990), e(500010, 501990), step(-0.05, 0.15);
  std::vector<CGeoPoint> q;
  double N = 5000100, E = 500100;
  for (int i = 0; i < 200000; ++i) {
    if (track) {
      N += step(rng);
      E += step(rng);
      if (N > 5001990 || E > 501990) N = E = 0, N = 5000100, E = 500100;
      q.emplace_back(N, E, 0);
    } else {
      q.emplace_back(n(rng), e(rng), 0);
    }
  }
  return q;
}

void BM_IteratorElevation(benchmark::State &state) {
  CGeoTIN &tin = Tin();
  std::vector<CGeoPoint> q = Queries(state.range(0) == 1);
  CGeoTINIterator it(&tin, 0);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(it.Elevation(q[i]));
    if (++i == q.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IteratorElevation)->Arg(1)->Arg(0);

// The baseline: the triangle index searched around every position, each candidate tested.
void BM_IndexSearchElevation(benchmark::State &state) {
  CGeoTIN &tin = Tin();
  std::vector<CGeoPoint> q = Queries(state.range(0) == 1);
  TinQuadTree::Selection selection(*tin.GetTinQuadTree());
  size_t i = 0;
  for (auto _ : state) {
    const geo_nee p = q[i].Grid();
    if (++i == q.size()) i = 0;
    selection.Select(TinQuadTree::Rect{p.easting - 1, p.northing + 1, p.easting + 1, p.northing - 1});
    double z = geo_null;
    if (const auto *lists = selection.GetSelectedTriangles())
      for (const auto *list : *lists) {
        for (uint32_t t : *list) {
          const geotin_Triangle *tri = tin.NthTriangle(t);
          const geotin_Point *a = tin.NthPoint(tri->vertex[0]), *b = tin.NthPoint(tri->vertex[1]),
                             *c = tin.NthPoint(tri->vertex[2]);
          const auto side = [&](const geotin_Point *u, const geotin_Point *v) {
            return (v->easting - u->easting) * (p.northing - u->northing) -
                   (v->northing - u->northing) * (p.easting - u->easting);
          };
          const double d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
          if ((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0)) continue;
          z = a->elevation - (tri->normal[0] * (p.easting - a->easting) + tri->normal[1] * (p.northing - a->northing)) /
                                 tri->normal[2];
          break;
        }
        if (!geo_is_null(z)) break;
      }
    benchmark::DoNotOptimize(z);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexSearchElevation)->Arg(1)->Arg(0);

std::u16string FilePath(const char *name) {
  return platform::Utf8ToUtf16(platform::Utf16ToUtf8(platform::GetTempPath()) + "bench-" + std::to_string(getpid()) +
                               "-" + name);
}

void BM_WriteAndReadTix(benchmark::State &state) {
  CGeoTIN &tin = Tin();
  const std::u16string path = FilePath("tin.tix");
  CGeoTIN back;
  for (auto _ : state) {
    if (!tin.Write(path.c_str(), nullptr, nullptr, nullptr) || !back.Read(path.c_str(), nullptr, nullptr, nullptr))
      state.SkipWithError("file failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(platform::NativePath(path)));
  std::filesystem::remove(platform::NativePath(path));
}
BENCHMARK(BM_WriteAndReadTix)->Iterations(3)->Unit(benchmark::kMillisecond);

// The baseline: the same number of bytes written through a temporary file and renamed, then
// read back, in 64 KiB pieces.
void BM_WriteAndReadRaw(benchmark::State &state) {
  CGeoTIN &tin = Tin();
  const std::u16string tix = FilePath("size.tix"), path = FilePath("raw.bin");
  tin.Write(tix.c_str(), nullptr, nullptr, nullptr);
  const size_t size = std::filesystem::file_size(platform::NativePath(tix));
  std::filesystem::remove(platform::NativePath(tix));
  std::vector<uint8_t> data(size, 0x5A), in(65536);
  for (auto _ : state) {
    platform::AtomicFileWriter out;
    bool ok = out.Open(path.c_str());
    for (size_t at = 0; ok && at < size; at += 65536) ok = out.GetFile().Write(data.data() + at, std::min<size_t>(65536, size - at));
    ok = ok && out.Commit();
    platform::File f;
    ok = ok && f.Open(path.c_str(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting);
    for (size_t at = 0; ok && at < size; at += 65536) ok = f.ReadExact(in.data(), std::min<size_t>(65536, size - at));
    if (!ok) state.SkipWithError("raw file failed");
    benchmark::DoNotOptimize(in.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
  std::filesystem::remove(platform::NativePath(path));
}
BENCHMARK(BM_WriteAndReadRaw)->Iterations(3)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RatioReporter &times) {
  const auto ratio = [&](const char *what, const std::string &a, const std::string &b) {
    const double x = times.Time(a), y = times.Time(b);
    if (x > 0 && y > 0) std::printf("%-62s %8.2f\n", what, x / y);
  };
  std::printf("\nRatios (time against the baseline of the same run):\n");
  ratio("The bridge's run / direct triangulate", "BM_TriangulateDirectly/1/iterations:3",
        "BM_TriangulateDirectly/0/iterations:3");
  ratio("Triangulate, the TIN built from the answer / direct triangulate", "BM_TriangulateThroughTheTIN/iterations:3",
        "BM_TriangulateDirectly/0/iterations:3");
  ratio("Index search / iterator, positions in small steps", "BM_IndexSearchElevation/1", "BM_IteratorElevation/1");
  ratio("Index search / iterator, random positions", "BM_IndexSearchElevation/0", "BM_IteratorElevation/0");
  ratio("Write and read .tix / write and read as many bytes raw", "BM_WriteAndReadTix/iterations:3",
        "BM_WriteAndReadRaw/iterations:3");
}

} // namespace

int main(int argc, char **argv) { return bench::RunAndPrintRatios(argc, argv, PrintRatios); }
