// The bridge to the Triangle library: the only source that includes its header (the header
// defines macros such as REAL, VOID, org, dest and mark, and global types such as triangle and
// vertex, that must not reach the rest of the library).
//
// The library's fatal paths are replaced here. Triangle calls its own functions through the
// dynamic linker, so the definitions below of triexit, trimalloc, trifree, internalerror,
// precisionerror and enqueuebadtri take the place of the library's in the whole process (the
// last passes what it is given on to the library's own, after a check). Wherever the generator
// runs, trimalloc backs its large blocks (the first blocks of its vertex and triangle pools are
// sized for the whole input, and the output arrays) with large pages: the generator fills them
// at once, and a block of a hundred megabytes in small pages costs tens of thousands of page
// faults, which (in a virtual machine above all) take a good part of the run's time. (So a
// direct call of the generator, such as a benchmark's peer, gets the same memory as a bridge
// run.) Otherwise, outside a bridge run they behave as the library's do (with the library's
// messages and its exit); during a run on the calling thread they:
//   - record every block the generator allocates, so that a run abandoned half-way can free
//     them (the generator keeps its meshes in pools taken through trimalloc);
//   - zero the run's first block, its input vertices', where it inserts segments (see trimalloc);
//   - turn the fatal exit, an internal error and a failed allocation into a jump back to the
//     bridge, which reports the failure instead of ending the process;
//   - note a loss of precision (reported as such when the run then ends fatally);
//   - end the run, as out of precision, where a refinement would queue a triangle with a side of
//     no length (see enqueuebadtri).
#include "surfaces/TriangleBridge.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#define GEOTIN_X87 1
#endif

#include "platform/LargeBlocks.h"
#include "surfaces/MeshConstraints.h"
#include "surfaces/MeshSeeds.h"

#include <triangle.h>

// The TIN's exchange record is field for field the generator's.
static_assert(sizeof(geotin_MeshIO) == sizeof(triangulateio) && alignof(geotin_MeshIO) == alignof(triangulateio));
#define GEOTIN_SAME_FIELD(f)                                                                                 \
  static_assert(offsetof(geotin_MeshIO, f) == offsetof(triangulateio, f) &&                                 \
                sizeof(geotin_MeshIO::f) == sizeof(triangulateio::f))
GEOTIN_SAME_FIELD(pointlist);
GEOTIN_SAME_FIELD(pointattributelist);
GEOTIN_SAME_FIELD(pointmarkerlist);
GEOTIN_SAME_FIELD(numberofpoints);
GEOTIN_SAME_FIELD(numberofpointattributes);
GEOTIN_SAME_FIELD(trianglelist);
GEOTIN_SAME_FIELD(triangleattributelist);
GEOTIN_SAME_FIELD(trianglearealist);
GEOTIN_SAME_FIELD(neighborlist);
GEOTIN_SAME_FIELD(numberoftriangles);
GEOTIN_SAME_FIELD(numberofcorners);
GEOTIN_SAME_FIELD(numberoftriangleattributes);
GEOTIN_SAME_FIELD(segmentlist);
GEOTIN_SAME_FIELD(segmentmarkerlist);
GEOTIN_SAME_FIELD(numberofsegments);
GEOTIN_SAME_FIELD(holelist);
GEOTIN_SAME_FIELD(numberofholes);
GEOTIN_SAME_FIELD(regionlist);
GEOTIN_SAME_FIELD(numberofregions);
GEOTIN_SAME_FIELD(edgelist);
GEOTIN_SAME_FIELD(edgemarkerlist);
GEOTIN_SAME_FIELD(normlist);
GEOTIN_SAME_FIELD(numberofedges);
#undef GEOTIN_SAME_FIELD

namespace {

// The state of the run in progress on this thread.
struct Run {
  std::jmp_buf jump;
  geotin_MeshResult failure = geotin_MeshResult::Failed;
  bool precisionLost = false;
  bool clearFirstBlock = false;      // zero the run's first block (see trimalloc)
  std::unordered_set<void *> blocks; // the generator's live allocations
};

thread_local Run *tRun = nullptr;

std::mutex &GeneratorLock() {
  static std::mutex lock;
  return lock;
}

[[noreturn]] void Abandon(Run *run, geotin_MeshResult why) {
  run->failure = why;
  std::longjmp(run->jump, 1);
}

// The floating-point environment of the calling thread.
class SavedFloatingPoint {
public:
  SavedFloatingPoint() {
    std::fegetenv(&m_env);
#ifdef GEOTIN_X87
    _FPU_GETCW(m_x87);
#endif
  }
  void Restore() {
    std::fesetenv(&m_env);
#ifdef GEOTIN_X87
    fpu_control_t cw = m_x87;
    _FPU_SETCW(cw);
#endif
  }

private:
  std::fenv_t m_env;
#ifdef GEOTIN_X87
  fpu_control_t m_x87 = 0;
#endif
};

// Standard output moved to an anonymous file while the generator runs.
class DivertedStdout {
public:
  DivertedStdout() {
    std::fflush(stdout);
    m_capture = memfd_create("triangle-output", MFD_CLOEXEC);
    if (m_capture < 0) {
      if (std::FILE *f = std::tmpfile()) {
        m_capture = fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
        std::fclose(f);
      }
    }
    if (m_capture < 0) return;
    m_saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_saved < 0 || dup2(m_capture, STDOUT_FILENO) < 0) {
      if (m_saved >= 0) close(m_saved);
      close(m_capture);
      m_saved = m_capture = -1;
    }
  }
  DivertedStdout(const DivertedStdout &) = delete;
  DivertedStdout &operator=(const DivertedStdout &) = delete;
  ~DivertedStdout() { Finish(); }

  // Puts standard output back and returns what was written to it meanwhile.
  std::string Finish() {
    std::string text;
    if (m_saved < 0) return text;
    std::fflush(stdout);
    while (dup2(m_saved, STDOUT_FILENO) < 0 && errno == EINTR) {
    }
    close(m_saved);
    m_saved = -1;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
      const ssize_t n = pread(m_capture, buffer, sizeof buffer, at);
      if (n <= 0) break;
      try {
        text.append(buffer, static_cast<size_t>(n));
      } catch (const std::bad_alloc &) {
        break;
      }
      at += n;
    }
    close(m_capture);
    m_capture = -1;
    return text;
  }

private:
  int m_saved = -1;
  int m_capture = -1;
};

void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Whether the switches ask for regional attributes (A) or for the regions' own area bounds (a
// without a number): what the generator uses region seeds for. Without them it looks for each
// seed all the same, to no effect.
bool UsesRegions(const std::string &switches) {
  for (size_t k = 0; k < switches.size(); ++k) {
    if (switches[k] == 'A') return true;
    if (switches[k] == 'a' && (k + 1 == switches.size() || !(std::isdigit(static_cast<unsigned char>(switches[k + 1])) ||
                                                            switches[k + 1] == '.')))
      return true;
  }
  return false;
}

// Whether the switches ask for a refinement: a minimum angle (q) or a largest area (a), for
// which the generator adds points where the mesh's triangles are poor or large.
bool Refines(const std::string &switches) { return switches.find_first_of("qa") != std::string::npos; }

// The generator's call, alone in its frame: nothing here has a destructor that the jump back
// from a fatal path would skip.
bool GuardedTriangulate(Run &run, char *switches, triangulateio *in, triangulateio *out) {
  if (setjmp(run.jump) != 0) return false;
  triangulate(switches, in, out, nullptr);
  return true;
}

// The library's own enqueuebadtri (the one replaced below), looked up once.
using Enqueue = void (*)(void *, void *, void *, double, double *, double *, double *);
std::atomic<Enqueue> gLibraryEnqueue{nullptr};
[[gnu::noinline]] Enqueue FindLibraryEnqueue() {
  // (The library calls the replacement; it has its own, so that this finds it.)
  // Where it cannot be found (a generator linked some other way), the run ends as failed rather
  // than the process.
  const Enqueue found = reinterpret_cast<Enqueue>(dlsym(RTLD_NEXT, "enqueuebadtri"));
  if (!found) {
    if (Run *run = tRun) Abandon(run, geotin_MeshResult::Failed);
    std::abort(); // (the generator runs only within a run)
  }
  gLibraryEnqueue.store(found, std::memory_order_relaxed);
  return found;
}
inline Enqueue LibraryEnqueue() {
  const Enqueue found = gLibraryEnqueue.load(std::memory_order_relaxed);
  return found ? found : FindLibraryEnqueue();
}

// Ends the run in progress on this thread, if any, as out of precision.
[[gnu::noinline]] void AbandonAsImprecise() {
  if (Run *run = tRun) {
    run->precisionLost = true;
    Abandon(run, geotin_MeshResult::Precision);
  }
}

// The most points the switches let a run add (S and a number), or -1 for no such number.
long long MostAdded(const std::string &switches) {
  for (size_t k = 0; k + 1 < switches.size(); ++k)
    if (switches[k] == 'S' && std::isdigit(static_cast<unsigned char>(switches[k + 1])))
      return std::strtoll(switches.c_str() + k + 1, nullptr, 10);
  return -1;
}

// Runs the generator once under the lock, its fatal paths turned into results (the rest of the
// file); on any result but Ok `out` is emptied and the generator's text goes to `messages`. A run
// that adds `unended` points or more (where that is above 0) has not ended: its output goes, and
// the result is Failed.
geotin_MeshResult RunOnce(std::string &switches, geotin_MeshIO *in, geotin_MeshIO *out, std::string *messages,
                          long long unended);

} // namespace

// ---------------------------------------------------------------------------------------------
// The library's replaced functions.

extern "C" {

void triexit(int status) {
  if (Run *run = tRun) Abandon(run, run->precisionLost ? geotin_MeshResult::Precision : geotin_MeshResult::Failed);
  std::exit(status);
}

void *trimalloc(int size) {
  void *block = platform::AllocateLargeBlock(size > 0 ? static_cast<size_t>(size) : 1);
  Run *run = tRun;
  if (!block) {
    if (run) Abandon(run, geotin_MeshResult::NoMemory);
    std::printf("Error:  Out of memory.\n");
    triexit(1);
  }
  if (run) {
    // The run's first block is its vertex pool's, sized for every input vertex. Of input
    // vertices at one position the generator keeps one; the others stay out of its mesh, and
    // their field naming a triangle of theirs is never written. Inserting a segment that ends at
    // one of them, it reads that field and follows it when it is not null: in a block of reused
    // memory, into whatever was there before. Zeroed, the field names none, and the generator
    // looks the vertex up by its position instead, as it meant to.
    if (run->clearFirstBlock && run->blocks.empty()) std::memset(block, 0, size > 0 ? static_cast<size_t>(size) : 1);
    bool recorded = true;
    try {
      run->blocks.insert(block);
    } catch (const std::bad_alloc &) {
      recorded = false;
    }
    if (!recorded) {
      std::free(block);
      Abandon(run, geotin_MeshResult::NoMemory);
    }
  }
  return block;
}

void trifree(void *block) {
  if (Run *run = tRun) run->blocks.erase(block);
  std::free(block);
}

void internalerror() {
  if (Run *run = tRun) Abandon(run, geotin_MeshResult::Failed);
  std::printf("  Please report this bug to jrs@cs.berkeley.edu\n");
  std::printf("  Include the message above, your input data set, and the exact\n");
  std::printf("    command line you used to run Triangle.\n");
  triexit(1);
}

// The generator queues a poor triangle of a refinement by the square of its shortest side, in
// one of 4096 queues chosen by that number's exponent, without looking whether the number has
// one: a side of no length (a triangle with two corners at one position, which a refinement
// among points a few units in the last place apart makes) or one whose square is subnormal
// (shorter than 1e-154) picks a queue far past the last, and the generator writes there. Such a
// triangle cannot be refined: the run ends, out of precision.
void enqueuebadtri(void *mesh, void *behavior, void *triangle, double minedge, double *apex, double *org,
                   double *dest) {
  if (!(minedge >= DBL_MIN && minedge <= DBL_MAX)) [[unlikely]]
    AbandonAsImprecise();
  LibraryEnqueue()(mesh, behavior, triangle, minedge, apex, org, dest);
}

void precisionerror() {
  if (Run *run = tRun) {
    run->precisionLost = true;
    return;
  }
  std::printf("Try increasing the area criterion and/or reducing the minimum\n");
  std::printf("  allowable angle so that tiny triangles are not created.\n");
}

} // extern "C"

// ---------------------------------------------------------------------------------------------

namespace {

geotin_MeshResult RunOnce(std::string &switches, geotin_MeshIO *in, geotin_MeshIO *out, std::string *messages,
                          long long unended) {
  std::lock_guard<std::mutex> hold(GeneratorLock());
  Run run;
  // (A run that inserts segments reads the field of input vertices left out of its mesh.)
  run.clearFirstBlock = in->numberofsegments > 0 && switches.find('p') != std::string::npos;
  SavedFloatingPoint fp;
  DivertedStdout diverted;
  tRun = &run;
  const bool ok = GuardedTriangulate(run, switches.data(), reinterpret_cast<triangulateio *>(in),
                                     reinterpret_cast<triangulateio *>(out));
  tRun = nullptr;
  fp.Restore();
  const std::string written = diverted.Finish();
  if (ok && (unended <= 0 || static_cast<long long>(out->numberofpoints) - in->numberofpoints < unended)) {
    if (!written.empty()) WriteAll(STDOUT_FILENO, written);
    return geotin_MeshResult::Ok;
  }
  // Abandoned half-way, or an output not wanted: everything the generator still holds goes (the
  // output's arrays, after a run that ended), and the output record (whose arrays were among it,
  // or alias the input's) is emptied.
  for (void *block : run.blocks) std::free(block);
  run.blocks.clear();
  *out = geotin_MeshIO{};
  out->numberofcorners = 3;
  if (messages) *messages = written;
  return run.failure;
}

} // namespace

geotin_MeshResult geotin_RunMeshGenerator(const char *switches, geotin_MeshIO *in, geotin_MeshIO *out,
                                          std::string *messages) {
  if (!switches || !in || !out) return geotin_MeshResult::Failed;
  std::string text;
  try {
    text.reserve(std::strlen(switches) + 2); // (room for YY, below)
    text = switches;
  } catch (const std::bad_alloc &) {
    return geotin_MeshResult::NoMemory;
  }
  // The constraint segments go in only as a set the generator inserts safely (MeshConstraints.h):
  // segments that overlap or meet at rounding distance make its mesh inconsistent, and then it
  // may read through a null pointer, which no jump back can catch. Segments that are such a set
  // already (a road's chains and sections) go in as given; otherwise the caller's input record
  // is given back as it was.
  std::vector<int> segments, markers;
  bool constrained = in->numberofsegments > 0 && in->segmentlist && text.find('p') != std::string::npos;
  bool besideAnEnd = false;
  if (constrained) {
    try {
      constrained = meshconstraints::SeparateWhereNeeded(
          in->pointlist, in->numberofpoints, in->segmentlist, in->segmentmarkerlist, in->numberofsegments,
          geotin_MarkerHole, geotin_MarkerRegion, segments, markers, &besideAnEnd);
    } catch (const std::bad_alloc &) {
      return geotin_MeshResult::NoMemory;
    }
  }
  // Splitting segments (s), the generator halves a segment that is no edge of its Delaunay mesh
  // until each piece is one. A point within the separation of a segment's end (it stands for that
  // end in the set) may keep the pieces towards it from being edges until they are as short as its
  // distance: the halving then goes on into rounding, where a midpoint lands outside the mesh (the
  // search for its triangle reads null vertices) or the halving never ends. Such a run inserts its
  // segments whole instead, as the runs without s do: every segment is in the mesh, without the
  // points the splitting would have added. (A refinement (q, a) halves a segment that a point it
  // would add encroaches on; where that fails so, it is made again without (below).)
  if (besideAnEnd) text.erase(std::remove(text.begin(), text.end(), 's'), text.end());
  // The hole and region seeds go in only where the generator can look for them safely
  // (MeshSeeds.h): a seed outside the convex hull of the points may send its search out of the
  // mesh, through null vertices; such a seed lies on no triangle and would have no effect. Region
  // seeds go in only where the switches ask for what the generator uses them for.
  std::vector<double> holes, regions;
  const bool regionsGiven = in->numberofregions > 0 && in->regionlist;
  const bool regionsUsed = regionsGiven && UsesRegions(text);
  bool seedsLeftOut = regionsGiven && !regionsUsed;
  if ((in->numberofholes > 0 && in->holelist) || regionsUsed) {
    try {
      meshseeds::PointHull hull(in->pointlist, in->numberofpoints);
      const auto keep = [&](const double *list, int count, size_t stride, std::vector<double> &kept) {
        for (size_t s = 0; list && s < static_cast<size_t>(std::max(count, 0)); ++s) {
          if (hull.Outside(list[stride * s], list[stride * s + 1]))
            seedsLeftOut = true;
          else
            kept.insert(kept.end(), list + stride * s, list + stride * (s + 1));
        }
      };
      keep(in->holelist, in->numberofholes, 2, holes);
      if (regionsUsed) keep(in->regionlist, in->numberofregions, 4, regions);
    } catch (const std::bad_alloc &) {
      return geotin_MeshResult::NoMemory;
    }
  }
  // The caller's input record as it was given, whatever happens.
  struct GivenBack {
    geotin_MeshIO *in;
    bool segments, seeds;
    geotin_MeshIO given;
    // The seed lists as given, in `io`.
    void Seeds(geotin_MeshIO *io) const {
      io->holelist = given.holelist;
      io->numberofholes = given.numberofholes;
      io->regionlist = given.regionlist;
      io->numberofregions = given.numberofregions;
    }
    ~GivenBack() {
      if (segments) {
        in->segmentlist = given.segmentlist;
        in->segmentmarkerlist = given.segmentmarkerlist;
        in->numberofsegments = given.numberofsegments;
      }
      if (seeds) Seeds(in);
    }
  } given{in, constrained, seedsLeftOut, *in};
  if (constrained) {
    in->segmentlist = segments.empty() ? nullptr : segments.data();
    in->segmentmarkerlist = in->segmentmarkerlist && !markers.empty() ? markers.data() : nullptr;
    in->numberofsegments = static_cast<int>(markers.size());
  }
  if (seedsLeftOut) {
    in->holelist = holes.empty() ? nullptr : holes.data();
    in->numberofholes = static_cast<int>(holes.size() / 2);
    in->regionlist = regions.empty() ? nullptr : regions.data();
    in->numberofregions = static_cast<int>(regions.size() / 4);
  }
  // A refinement beside a segment's end that fails all the same, or adds the most points it may
  // (where the points it added on the segments came a rounding from others), is made again
  // without splitting any segment.
  const bool again = besideAnEnd && Refines(text) && std::count(text.begin(), text.end(), 'Y') < 2;
  geotin_MeshResult result = RunOnce(text, in, out, messages, again ? MostAdded(text) : -1);
  if (again && result != geotin_MeshResult::Ok && result != geotin_MeshResult::NoMemory) {
    text.erase(std::remove(text.begin(), text.end(), 'Y'), text.end());
    text += "YY";
    result = RunOnce(text, in, out, messages, -1);
  }
  // The output arrays now belong to the caller; the pools were freed by the generator. The seed
  // lists it copied to the output are the caller's again.
  if (result == geotin_MeshResult::Ok && seedsLeftOut) given.Seeds(out);
  return result;
}

void geotin_FreeMeshArray(void *array) {
  if (array) trifree(array);
}
