// The bridge to the Triangle library: the only source that includes its header (the header
// defines macros such as REAL, VOID, org, dest and mark, and global types such as triangle and
// vertex, that must not reach the rest of the library).
//
// The library's fatal paths are replaced here. Triangle calls its own functions through the
// dynamic linker, so the definitions below of triexit, trimalloc, trifree, internalerror,
// precisionerror, enqueuebadtri, insertvertex, deletevertex, preciselocate and counterclockwise
// take the place of the library's in the whole process (the last five pass what they are given on
// to the library's own, after a count or a check). Wherever the generator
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
//     no length (see enqueuebadtri);
//   - bound the run's work: a refinement's queueings of poor triangles (enqueuebadtri, see
//     kQueueingsPerPoint) and every point location's walk (preciselocate, which makes two
//     orientation tests a step: counterclockwise), counting the points the generator inserts
//     (insertvertex) and deletes again (deletevertex);
//   - end the run, as out of precision, where it would insert a point that is not finite, or
//     where its split of a segment between two triangles at a point off them broke the links of
//     the triangles round that point (see insertvertex).
// Each of the replaced functions that passes its call on finds the library's own through the
// dynamic linker (RTLD_NEXT) once.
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
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#define GEOTIN_X87 1
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/LargeBlocks.h"
#include "surfaces/MeshConstraints.h"
#include "surfaces/MeshSeeds.h"

#include <triangle.h>

// The library's exact orientation test, and the bound on the rounding of the determinant in
// doubles (of the sum of its two products' magnitudes) below which it is called; the library
// sets the bound at the start of each run.
extern "C" double counterclockwiseadapt(double *a, double *b, double *c, double detsum);
extern "C" double ccwerrboundA;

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

// The bound on a refinement's queueings of poor triangles (switches q or a, and S with the most
// points it may add): with n points, s segments and S, kQueueingsPerPoint times n + s + S. A run
// that comes to it has not ended. The generator queues the poor triangles round each point it
// inserts (and puts one back where the point it tried encroached on a segment it may split, after
// which it splits that segment: a point of S). A point that it inserts and takes out again,
// because the point encroaches on a segment it may not split, leaves the triangles round it
// queued, stale: beside thin holes, such points
// can flip a good part of the mesh each time (a real ground's run queued 41.4 million triangles
// in 9.4 s, adding less than a tenth of S, and held 5.95 GB of them after a minute; six points
// and a thin triangle of segments, 505 MB and 3 to 5 s). Quality meshes of real grounds queue at
// most 0.45 times n + s + S, of random points 0.02 times; of 20,000 random outlines with holes
// 0.6 mm to 12 m wide, the runs that ended queued up to 599 times, 2 of them more than 64. (A
// queued triangle takes 48 bytes; the rest of what the generator holds is bounded by S: some 300
// bytes a point of its mesh.)
constexpr long long kQueueingsPerPoint = 64;

// The most stack a run of the generator may take below its call (see insertvertex): far beyond
// what any run that ends needs, and within what a host's thread has.
constexpr ptrdiff_t kMostStack = 256 * 1024;

// The bound that a run came to (for its text).
enum class Reached { None, Points, Queueings, Walk };

// The state of a run in progress.
struct Run {
  std::jmp_buf jump;
  geotin_MeshResult failure = geotin_MeshResult::Failed;
  bool precisionLost = false;
  bool clearFirstBlock = false;                // zero the run's first block (see trimalloc)
  std::unordered_set<void *> blocks;           // the generator's live allocations
  long long queueingsLeft = LLONG_MAX;         // the poor triangles it may still queue
  long long points = 0;                        // the input's points
  long long inserted = 0;                      // the generator's insertions of points (any outcome)
  long long deleted = 0;                       // the points it inserted and deleted since
  const char *stack = nullptr;                 // where the generator's stack starts (see insertvertex)
  Reached reached = Reached::None;
};

// The run in progress, and the thread it runs on. (The replaced functions below ask for it at each
// queueing, insertion and walk of the generator: a load and a comparison with the thread's own
// pointer, where a thread-local variable of a library would cost a call.)
#if defined(__has_builtin)
#if __has_builtin(__builtin_thread_pointer)
#define GEOTIN_THREAD_POINTER 1
#endif
#endif
#ifdef GEOTIN_THREAD_POINTER
inline const void *ThisThread() { return __builtin_thread_pointer(); }
#else
thread_local char tThisThread;
inline const void *ThisThread() { return &tThisThread; }
#endif
std::atomic<Run *> gRun{nullptr};
std::atomic<const void *> gRunThread{nullptr};

// The run in progress on the calling thread, if any. (The run is published after its thread.)
inline Run *RunHere() {
  Run *const run = gRun.load(std::memory_order_acquire);
  return run && gRunThread.load(std::memory_order_relaxed) == ThisThread() ? run : nullptr;
}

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
  run.stack = static_cast<const char *>(__builtin_frame_address(0));
  triangulate(switches, in, out, nullptr);
  return true;
}

// The library's own definitions of the functions replaced below that pass their calls on to them.
// (The library calls the replacements; it has its own, the dynamic linker's next definition after
// this one.) Each starts as a stub that finds them all, once, and passes its call on; where one
// cannot be found (a generator linked some other way), the run in progress ends as failed, or
// else the process.
struct Library {
  void (*enqueue)(void *, void *, void *, double, double *, double *, double *);
  int (*insert)(void *, void *, double *, void *, void *, int, int);
  void (*remove)(void *, void *, void *);
  int (*locate)(void *, void *, double *, void *, int);
  double (*orientation)(void *, void *, double *, double *, double *);
};
void FindLibrary();
Library gLibrary = {
    [](void *m, void *b, void *t, double e, double *p, double *q, double *r) {
      FindLibrary();
      gLibrary.enqueue(m, b, t, e, p, q, r);
    },
    [](void *m, void *b, double *p, void *t, void *s, int f, int g) {
      FindLibrary();
      return gLibrary.insert(m, b, p, t, s, f, g);
    },
    [](void *m, void *b, void *t) {
      FindLibrary();
      gLibrary.remove(m, b, t);
    },
    [](void *m, void *b, double *p, void *t, int f) {
      FindLibrary();
      return gLibrary.locate(m, b, p, t, f);
    },
    [](void *m, void *b, double *p, double *q, double *r) {
      FindLibrary();
      return gLibrary.orientation(m, b, p, q, r);
    },
};
void FindLibrary() {
  static std::once_flag once;
  static bool found = false;
  std::call_once(once, [] {
    Library library;
    const auto find = [](auto &slot, const char *name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(RTLD_NEXT, name));
      return slot != nullptr;
    };
    found = find(library.enqueue, "enqueuebadtri") && find(library.insert, "insertvertex") &&
            find(library.remove, "deletevertex") && find(library.locate, "preciselocate") &&
            find(library.orientation, "counterclockwise");
    if (found) gLibrary = library;
  });
  if (found) return;
  if (Run *run = RunHere()) Abandon(run, geotin_MeshResult::Failed);
  std::abort(); // (the generator runs only within a run)
}

// Ends the run in progress on this thread, if any, as one that came to a bound.
[[gnu::noinline]] void AbandonAsUnended(Reached reached) {
  if (Run *run = RunHere()) {
    run->reached = reached;
    Abandon(run, geotin_MeshResult::Unended);
  }
}

// The orientation tests that a walk of the point location may make: kWalkTestsAPoint for each
// input point and each insertion of the run in progress and 3 more, and 2 (see preciselocate).
constexpr long long kWalkTestsAPoint = 2 * 3 * 2;

// The orientation tests that a point location of the run in progress may make, and those that
// the point location in progress may still make (preciselocate): numbers no run comes to outside
// them. (The generator keeps global state, and its calls run one at a time: the bridge's under
// its lock. A call of the generator made directly on another thread meanwhile would count its
// tests against the bridge's run.)
long long gWalkTests = LLONG_MAX;
long long gTestsLeft = LLONG_MAX;

// One orientation test counted against gTestsLeft: whether none was left.
inline bool CountedOut() {
#if defined(__x86_64__) && defined(__GCC_ASM_FLAG_OUTPUTS__)
  // (One instruction and the branch: the test is the generator's most frequent call.)
  bool out;
  asm("subq $1, %0" : "+m"(gTestsLeft), "=@ccle"(out));
  return out;
#else
  return --gTestsLeft <= 0;
#endif
}

// The orientation test of a point location that went round without end (preciselocate): its run
// ends. (Outside a run, the test as the library makes it.)
[[gnu::noinline]] double WalkWithoutEnd(void *mesh, void *behavior, double *a, double *b, double *c) {
  gTestsLeft = LLONG_MAX;
  AbandonAsUnended(Reached::Walk);
  return gLibrary.orientation(mesh, behavior, a, b, c);
}

// Ends the run in progress on this thread, if any, as out of precision.
[[gnu::noinline]] void AbandonAsImprecise() {
  if (Run *run = RunHere()) {
    run->precisionLost = true;
    Abandon(run, geotin_MeshResult::Precision);
  }
}

// The queueing of a poor triangle (enqueuebadtri) that ends the run in progress on this thread: one
// with a side of no length, out of precision, or one past the bound, as not ended. (Outside a
// run, the library's.)
[[gnu::noinline]] void EnqueueAbandoned(void *mesh, void *behavior, void *triangle, double minedge, double *apex,
                                        double *org, double *dest) {
  if (!(minedge >= DBL_MIN && minedge <= DBL_MAX)) AbandonAsImprecise();
  AbandonAsUnended(Reached::Queueings);
  gLibrary.enqueue(mesh, behavior, triangle, minedge, apex, org, dest);
}

// The insertion of a point that is not finite, or of one that would split a segment off its
// triangles (insertvertex): the run in progress on this thread ends, out of precision.
[[gnu::noinline]] int InsertAbandoned(void *mesh, void *behavior, double *point, void *searchtri, void *splitseg,
                                      int segmentflaws, int triflaws) {
  AbandonAsImprecise();
  return gLibrary.insert(mesh, behavior, point, searchtri, splitseg, segmentflaws, triflaws);
}

// The generator's oriented triangle (its struct otri): a triangle's record and one of its sides, 0
// to 2. A record holds the neighbours across its three sides (each the neighbour's record, with the
// neighbour's side in the two low bits), then its three corners; the space outside the mesh is a
// record whose corners are null. Side k runs from corner k + 1 to corner k + 2, facing corner k.
struct OrientedTriangle {
  void **record;
  int side;
};

// Whether a point that would split the segment on side `edge` of a triangle, where a triangle lies
// on either hand of the segment, lies outside those two triangles: whether any of the four
// triangles the split makes fails to turn anticlockwise with area (decided exactly). False for a
// segment on the mesh's boundary (see insertvertex).
bool SplitOffItsTriangles(const void *edge, const double *point) {
  const OrientedTriangle &at = *static_cast<const OrientedTriangle *>(edge);
  const auto corner = [](void *const *record, int k) { return static_cast<const double *>(record[3 + k]); };
  const auto across = reinterpret_cast<uintptr_t>(at.record[at.side]);
  const double *beyond = corner(reinterpret_cast<void *const *>(across & ~uintptr_t{3}), static_cast<int>(across & 3));
  if (!beyond) return false;
  const double *from = corner(at.record, (at.side + 1) % 3), *to = corner(at.record, (at.side + 2) % 3);
  const double *apex = corner(at.record, at.side);
  const auto anticlockwise = [point](const double *a, const double *b) {
    return meshseeds::Turn(a[0], a[1], b[0], b[1], point[0], point[1]) > 0;
  };
  return !(anticlockwise(to, apex) && anticlockwise(apex, from) && anticlockwise(from, beyond) &&
           anticlockwise(beyond, to));
}

// Whether the triangles round `vertex`, from the oriented triangle `at` (one with `vertex` as a
// corner, where the generator leaves it after inserting the vertex), are linked both ways with their
// neighbours, each with `vertex` as a corner, and close round it or end at the mesh's boundary on
// either hand (within 65,536 triangles). True where `at` has no such corner.
bool LinksHoldRound(const void *at, const double *vertex) {
  using Record = void *const *;
  const OrientedTriangle &given = *static_cast<const OrientedTriangle *>(at);
  const auto corner = [](Record record, int k) { return static_cast<const double *>(record[3 + k]); };
  const auto sym = [](OrientedTriangle t) {
    const auto across = reinterpret_cast<uintptr_t>(t.record[t.side]);
    return OrientedTriangle{reinterpret_cast<void **>(across & ~uintptr_t{3}), static_cast<int>(across & 3)};
  };
  const auto outside = [&](OrientedTriangle t) { return !t.record || !corner(t.record, 0); };
  OrientedTriangle start{given.record, -1};
  for (int k = 0; k < 3 && given.record; ++k)
    if (corner(given.record, (k + 1) % 3) == vertex) start.side = k;
  if (start.side < 0) return true;
  // Each triangle: `vertex` its origin, and each neighbour linked back across the same side.
  const auto sound = [&](OrientedTriangle t) {
    if (corner(t.record, (t.side + 1) % 3) != vertex) return false;
    for (int k = 0; k < 3; ++k) {
      const OrientedTriangle n = sym({t.record, k});
      if (outside(n)) continue;
      const OrientedTriangle back = sym(n);
      if (back.record != t.record || back.side != k) return false;
    }
    return true;
  };
  constexpr int kMostRound = 1 << 16;
  OrientedTriangle t = start;
  for (int step = 0; step < kMostRound; ++step) { // anticlockwise round the vertex (onext)
    if (!sound(t)) return false;
    const OrientedTriangle next = sym({t.record, (t.side + 2) % 3});
    if (outside(next)) break;
    if (next.record == start.record) return next.side == start.side;
    t = next;
    if (step + 1 == kMostRound) return false;
  }
  t = start;
  for (int step = 0; step < kMostRound; ++step) { // clockwise, to the boundary on the other hand (oprev)
    const OrientedTriangle across = sym(t);
    if (outside(across)) return true;
    t = {across.record, (across.side + 1) % 3};
    if (t.record == start.record || !sound(t)) return false;
  }
  return false;
}

// The most points the switches let a run add (S and a number), or -1 for no such number.
long long MostAdded(const std::string &switches) {
  for (size_t k = 0; k + 1 < switches.size(); ++k)
    if (switches[k] == 'S' && std::isdigit(static_cast<unsigned char>(switches[k + 1])))
      return std::strtoll(switches.c_str() + k + 1, nullptr, 10);
  return -1;
}

} // namespace

// One pass over each list, four numbers at once where the processor can.
bool geotin_MeshIndicesInRange(const geotin_MeshIO &out) {
  const auto within = [](const int *list, size_t count, int low, int high) {
    if (!list || count == 0) return true;
    size_t k = 0;
    int outside = 0;
#ifdef __SSE2__
    const __m128i below = _mm_set1_epi32(low), above = _mm_set1_epi32(high - 1);
    __m128i any = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(list + k));
      const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(list + k + 4));
      any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(p, below), _mm_cmpgt_epi32(p, above)),
                                           _mm_or_si128(_mm_cmplt_epi32(q, below), _mm_cmpgt_epi32(q, above))));
    }
    outside = _mm_movemask_epi8(any);
#endif
    for (; k < count; ++k) outside |= (list[k] < low) | (list[k] >= high);
    return outside == 0;
  };
  const size_t T = static_cast<size_t>(std::max(out.numberoftriangles, 0));
  const size_t corners = T * static_cast<size_t>(std::max(out.numberofcorners, 0));
  const size_t ends = 2 * static_cast<size_t>(std::max(out.numberofsegments, 0));
  return within(out.trianglelist, corners, 0, out.numberofpoints) && within(out.segmentlist, ends, 0, out.numberofpoints) &&
         within(out.neighborlist, 3 * T, -1, out.numberoftriangles);
}

namespace {
// Runs the generator once under the lock, its fatal paths turned into results (the rest of the
// file); on any result but Ok `out` is emptied and the generator's text goes to `messages` (for a
// run that came to a bound, what it came to). A run that came to a bound on its work
// (kQueueingsPerPoint, preciselocate), or spent the most points it may add (S), has not ended
// (Unended).
geotin_MeshResult RunOnce(std::string &switches, geotin_MeshIO *in, geotin_MeshIO *out, std::string *messages);

} // namespace

// ---------------------------------------------------------------------------------------------
// The library's replaced functions.

extern "C" {

void triexit(int status) {
  if (Run *run = RunHere()) Abandon(run, run->precisionLost ? geotin_MeshResult::Precision : geotin_MeshResult::Failed);
  std::exit(status);
}

void *trimalloc(int size) {
  void *block = platform::AllocateLargeBlock(size > 0 ? static_cast<size_t>(size) : 1);
  Run *run = RunHere();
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
  if (Run *run = RunHere()) run->blocks.erase(block);
  std::free(block);
}

void internalerror() {
  if (Run *run = RunHere()) Abandon(run, geotin_MeshResult::Failed);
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
// triangle cannot be refined: the run ends, out of precision. A run may queue so many poor
// triangles (kQueueingsPerPoint).
void enqueuebadtri(void *mesh, void *behavior, void *triangle, double minedge, double *apex, double *org,
                   double *dest) {
  Run *run = RunHere();
  if (!(minedge >= DBL_MIN && minedge <= DBL_MAX) || (run && --run->queueingsLeft < 0)) [[unlikely]]
    return EnqueueAbandoned(mesh, behavior, triangle, minedge, apex, org, dest);
  gLibrary.enqueue(mesh, behavior, triangle, minedge, apex, org, dest);
}

// Every insertion of a point (an input point of an incremental run, a point on a segment, one a
// refinement tries at a circumcentre): the generator's mesh holds no more points than the input's
// and these. A point whose position is not finite (the circumcentre of a triangle the generator
// rounded flat: N NaN, E -inf) would become the corner of triangles: the run ends, out of
// precision. So does a run whose stack has grown by kMostStack: splitting segments (s), the
// generator makes a segment an edge of its mesh by halving it where it is none, and each half
// again, by recursion, inserting the midpoint each time; beside points that its arithmetic cannot
// place off the segment, the halving went on until the stack ended (a host's points 2 km from the
// origin, a quality mesh with an area bound). No halving of a segment between coordinates that the
// generator takes goes some 200 deep (from 2e12 m to 1e-46 m), a few kilobytes of stack.
// And so does a refinement's split of a segment between two triangles (splitencsegs, of a segment
// encroached on: a `splitseg` with `segmentflaws`) at a point outside them: the generator puts the
// point it worked out into the segment's side as it is, without looking where it lies. Where the
// rounding of that point takes it past a corner beside the segment, the triangles it makes there
// turn clockwise or lie flat; a later such split there broke the triangles' links (a neighbour
// linked across a side that it does not have), and the generator's quality test
// (testtriangle), which turns round each end of a poor triangle's shortest side through those
// links to find the segment there, came round a point that has none and turned round it without
// end, in a loop that calls nothing (six points near the origin, one a unit in the last place
// from where three segments meet, refined to 20 degrees: the segments were split towards that
// point into pieces some 1e-21 m long). After such a split (SplitOffItsTriangles) the triangles
// round the point are looked at, and where their links do not hold (LinksHoldRound) the run ends
// as out of precision. (Ended at every such split, refinements beside slivers, where splits off
// their triangles are common and the generator's later flips mend them, lost half their points,
// or ended as out of precision where they had made sound meshes.) One whose triangles all turn
// anticlockwise with area keeps the mesh sound, and the splits of ordinary runs lie far inside
// their triangles. A segment on the mesh's boundary, with a triangle on one hand
// only, is split off its triangle at times too (beside slivers along the hull: points of a side in
// line within rounding, or a few units in the last place apart, far from the origin), and is left
// to the generator: it has come out of those with a sound mesh, or with a search for where a point
// goes that went round without end (preciselocate). Of 20,000 fuzzed quality meshes, some 250 split
// a segment on the boundary off its triangle and some 320 one between two triangles off them; the
// links broke in 4 of the latter, and in none of the others.
int insertvertex(void *mesh, void *behavior, double *point, void *searchtri, void *splitseg, int segmentflaws,
                 int triflaws) {
  if (Run *run = RunHere()) {
    ++run->inserted;
    gWalkTests += kWalkTestsAPoint;
    if (!(std::fabs(point[0]) <= DBL_MAX && std::fabs(point[1]) <= DBL_MAX) ||
        run->stack - static_cast<const char *>(__builtin_frame_address(0)) > kMostStack) [[unlikely]]
      return InsertAbandoned(mesh, behavior, point, searchtri, splitseg, segmentflaws, triflaws);
    if (splitseg && segmentflaws && SplitOffItsTriangles(searchtri, point)) [[unlikely]] {
      const int result = gLibrary.insert(mesh, behavior, point, searchtri, splitseg, segmentflaws, triflaws);
      if (!LinksHoldRound(searchtri, point)) AbandonAsImprecise();
      return result;
    }
  }
  return gLibrary.insert(mesh, behavior, point, searchtri, splitseg, segmentflaws, triflaws);
}

// A point that a refinement inserted and deletes again (a free point within the circle of a
// segment it splits): the generator spent one of the points it may add (S) on it, which the
// output does not show.
void deletevertex(void *mesh, void *behavior, void *triangle) {
  if (Run *run = RunHere()) ++run->deleted;
  gLibrary.remove(mesh, behavior, triangle);
}

// The generator's point location walks from a triangle across the side facing the point, two
// orientation tests a step. Where its mesh holds triangles rounded flat (points a few units in
// the last place apart, far from the origin: a refinement's circumcentres beside two points 23
// nanometres apart at E 24.5e6), the walk goes round between them without end. A walk that
// ends enters each triangle of the mesh by each of its sides at most once: with n input points
// and i insertions, the mesh has at most 2 (n + i + 3) triangles, and a walk of more than three
// times as many steps goes round. It ends the run.
int preciselocate(void *mesh, void *behavior, double *point, void *searchtri, int stopatsubsegment) {
  gTestsLeft = gWalkTests;
  const int where = gLibrary.locate(mesh, behavior, point, searchtri, stopatsubsegment);
  gTestsLeft = LLONG_MAX;
  return where;
}

// The orientation test: positive where c lies to the left of the line from a to b, negative to
// its right, 0 on it. It is the library's, counted against the walk in progress (preciselocate):
// the determinant in doubles where its rounding cannot change its sign (within the library's
// bound), else the library's exact evaluation. (The library's own counts its calls for its
// statistics, and can be told to take the rounded determinant alone (X), which no run here asks;
// passing every call on to it would cost a good part of a plain triangulation's time.) Where the
// compiler may fuse a product and a difference into one rounding, the call goes to the library's.
double counterclockwise(void *mesh, void *behavior, double *a, double *b, double *c) {
  if (CountedOut()) [[unlikely]]
    return WalkWithoutEnd(mesh, behavior, a, b, c);
#ifdef __FP_FAST_FMA
  return gLibrary.orientation(mesh, behavior, a, b, c);
#else
  static_cast<void>(mesh);
  static_cast<void>(behavior);
  const double left = (a[0] - c[0]) * (b[1] - c[1]), right = (a[1] - c[1]) * (b[0] - c[0]);
  const double det = left - right;
  // (Products of unlike signs, or a first one of zero, give the sign exactly.)
  double sum;
  if (left > 0) {
    if (right <= 0) return det;
    sum = left + right;
  } else if (left < 0) {
    if (right >= 0) return det;
    sum = -left - right;
  } else {
    return det;
  }
  const double bound = ccwerrboundA * sum;
  if (det >= bound || -det >= bound) return det;
  return counterclockwiseadapt(a, b, c, sum);
#endif
}

void precisionerror() {
  if (Run *run = RunHere()) {
    run->precisionLost = true;
    return;
  }
  std::printf("Try increasing the area criterion and/or reducing the minimum\n");
  std::printf("  allowable angle so that tiny triangles are not created.\n");
}

} // extern "C"

// ---------------------------------------------------------------------------------------------

namespace {

geotin_MeshResult RunOnce(std::string &switches, geotin_MeshIO *in, geotin_MeshIO *out, std::string *messages) {
  std::lock_guard<std::mutex> hold(GeneratorLock());
  Run run;
  // (A run that inserts segments reads the field of input vertices left out of its mesh.)
  run.clearFirstBlock = in->numberofsegments > 0 && switches.find('p') != std::string::npos;
  run.points = std::max(in->numberofpoints, 0);
  const long long mostAdded = Refines(switches) ? MostAdded(switches) : -1;
  const long long mostQueued = kQueueingsPerPoint * (run.points + std::max(in->numberofsegments, 0) + mostAdded);
  if (mostAdded >= 0) run.queueingsLeft = mostQueued;
  SavedFloatingPoint fp;
  DivertedStdout diverted;
  gRunThread.store(ThisThread(), std::memory_order_relaxed);
  gRun.store(&run, std::memory_order_release);
  gWalkTests = kWalkTestsAPoint * (run.points + 3) + 2;
  bool ok = GuardedTriangulate(run, switches.data(), reinterpret_cast<triangulateio *>(in),
                               reinterpret_cast<triangulateio *>(out));
  gRun.store(nullptr, std::memory_order_release);
  gWalkTests = gTestsLeft = LLONG_MAX;
  fp.Restore();
  const std::string written = diverted.Finish();
  // An answer whose triangles, neighbours or segments name a point or a triangle it does not hold
  // is a broken mesh: no answer.
  if (ok && !geotin_MeshIndicesInRange(*out)) ok = false;
  if (ok) {
    // The points it spent: those it added to its output and those it deleted again. A run that
    // spent the most it may has not ended.
    const long long added = static_cast<long long>(out->numberofpoints) - run.points;
    if (mostAdded > 0 && added + run.deleted >= mostAdded) {
      run.reached = Reached::Points;
      run.failure = geotin_MeshResult::Unended;
      ok = false;
    }
  }
  if (ok) {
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
  if (messages) {
    *messages = written;
    try {
      const std::string given = " to the " + std::to_string(run.points) + " given";
      switch (run.reached) {
      case Reached::None:
        break;
      case Reached::Points:
        *messages = "the mesh generator added " + std::to_string(mostAdded) + " points" + given + " without ending" +
                    (run.deleted ? " (" + std::to_string(run.deleted) + " of them deleted again).\n" : ".\n");
        break;
      case Reached::Queueings:
        *messages = "the mesh generator queued " + std::to_string(mostQueued) + " poor triangles, inserting " +
                    std::to_string(run.inserted) + " points" + given + ", without ending.\n";
        break;
      case Reached::Walk:
        *messages = "the mesh generator's search for where a point goes went round without end, after " +
                    std::to_string(run.inserted) + " insertions of points" + given + ".\n";
        break;
      }
    } catch (const std::bad_alloc &) {
    }
  }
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
  // Coordinates that the generator's exact arithmetic cannot take (geotin_GeneratorTakes) make no
  // run: the points', and the seeds' that go in (one that is not finite is left out, below).
  const auto takes = [](const double *list, int count, size_t stride, bool seeds) {
    bool all = true;
    for (size_t k = 0; list && k < static_cast<size_t>(std::max(count, 0)); ++k) {
      const double x = list[stride * k], y = list[stride * k + 1];
      all &= (geotin_GeneratorTakes(x) && geotin_GeneratorTakes(y)) |
             (seeds && !(std::fabs(x) <= DBL_MAX && std::fabs(y) <= DBL_MAX));
    }
    return all;
  };
  // (The points' coordinates two at once where the processor can.)
  const auto pointsTaken = [](const double *list, int count) {
    const size_t n = list ? 2 * static_cast<size_t>(std::max(count, 0)) : 0;
    size_t k = 0;
    bool taken = true;
#ifdef __SSE2__
    const __m128d sign = _mm_set1_pd(-0.0), least = _mm_set1_pd(geotin_kLeastCoordinate), most = _mm_set1_pd(DBL_MAX),
                  zero = _mm_setzero_pd();
    __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (; k + 2 <= n; k += 2) {
      const __m128d magnitude = _mm_andnot_pd(sign, _mm_loadu_pd(list + k));
      all = _mm_and_pd(all, _mm_or_pd(_mm_and_pd(_mm_cmpge_pd(magnitude, least), _mm_cmple_pd(magnitude, most)),
                                      _mm_cmpeq_pd(magnitude, zero)));
    }
    taken = _mm_movemask_pd(all) == 3;
#endif
    for (; k < n; ++k) taken &= geotin_GeneratorTakes(list[k]);
    return taken;
  };
  if (!pointsTaken(in->pointlist, in->numberofpoints) || !takes(in->holelist, in->numberofholes, 2, true) ||
      (UsesRegions(text) && !takes(in->regionlist, in->numberofregions, 4, true)))
    return geotin_MeshResult::Failed;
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
  geotin_MeshResult result = RunOnce(text, in, out, messages);
  if (again && result != geotin_MeshResult::Ok && result != geotin_MeshResult::NoMemory) {
    text.erase(std::remove(text.begin(), text.end(), 'Y'), text.end());
    text += "YY";
    result = RunOnce(text, in, out, messages);
  }
  // The output arrays now belong to the caller; the pools were freed by the generator. The seed
  // lists it copied to the output are the caller's again.
  if (result == geotin_MeshResult::Ok && seedsLeftOut) given.Seeds(out);
  return result;
}

void geotin_FreeMeshArray(void *array) {
  if (array) trifree(array);
}
