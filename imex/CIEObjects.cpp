#include "imex/CIEObjects.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/LargeBlocks.h"
#include "platform/Sanitizers.h"

namespace {

// (Under the address sanitizer every point is a block of its own, so that it sees each.)
#define MC_POINT_SLABS (!MC_ADDRESS_SANITIZER)

// Slabs of one large page, each a header and as many design points as fit: a point is taken
// from a slab with room (one freed before, else the next never used), and a slab is given back
// once its last point is gone, unless it is the only one with room. One lock serves all threads.
class PointSlabs {
public:
  static constexpr size_t kSize = (sizeof(CIEDesignPoint) + alignof(std::max_align_t) - 1) &
                                  ~(alignof(std::max_align_t) - 1);

  void *Take() {
    std::lock_guard<std::mutex> hold(m_lock);
    Slab *s = m_open;
    if (!s) {
      void *block = platform::MapLargePages(kSlab);
      if (!block) throw std::bad_alloc();
      s = new (block) Slab();
      Open(s);
    }
    void *p;
    if (s->free) {
      p = s->free;
      s->free = *static_cast<void **>(p);
    } else {
      p = reinterpret_cast<char *>(s) + kFirst + s->carved++ * kSize;
    }
    ++s->live;
    if (!s->free && s->carved == kPerSlab) Close(s);
    return p;
  }

  void Give(void *p) {
    std::lock_guard<std::mutex> hold(m_lock);
    Slab *s = reinterpret_cast<Slab *>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kSlab) - 1));
    *static_cast<void **>(p) = s->free;
    s->free = p;
    --s->live;
    if (!s->open) Open(s);
    if (s->live == 0 && (s->prev || s->next)) {
      Close(s);
      s->~Slab();
      platform::UnmapLargePages(s, kSlab);
    }
  }

private:
  static constexpr size_t kSlab = platform::kLargePageBytes;
  struct Slab {
    Slab *prev = nullptr, *next = nullptr; // in the list of slabs with room
    void *free = nullptr;                  // points given back, linked through their first bytes
    uint32_t live = 0;
    uint32_t carved = 0; // points taken from the never used room
    bool open = false;
  };
  static constexpr size_t kFirst = (sizeof(Slab) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  static constexpr uint32_t kPerSlab = static_cast<uint32_t>((kSlab - kFirst) / kSize);

  void Open(Slab *s) {
    s->open = true;
    s->prev = nullptr;
    s->next = m_open;
    if (m_open) m_open->prev = s;
    m_open = s;
  }
  void Close(Slab *s) {
    s->open = false;
    if (s->prev) s->prev->next = s->next;
    else m_open = s->next;
    if (s->next) s->next->prev = s->prev;
    s->prev = s->next = nullptr;
  }

  std::mutex m_lock;
  Slab *m_open = nullptr;
};

// Made once and kept: points may be destroyed as late as the process's own static objects.
PointSlabs &Slabs() {
  static PointSlabs *slabs = new PointSlabs;
  return *slabs;
}

} // namespace

CIEStation::~CIEStation() = default;
CIEDrawProperties::~CIEDrawProperties() = default;
CIEDrawPointProperties::~CIEDrawPointProperties() = default;
CIECodeDescription::~CIECodeDescription() = default;
CIEObject::~CIEObject() = default;
CIEDesignPoint::~CIEDesignPoint() = default;
CIEPolyLine::~CIEPolyLine() = default;
CIEArc::~CIEArc() = default;

const CIEStation *CIEPolyLine::GetStation(int index) const {
  if (index < 0 || index >= GetNumberOfStations()) return nullptr;
  return &m_stations[static_cast<size_t>(index)];
}

void *CIEDesignPoint::operator new(std::size_t size) {
  // A class made from this one, of another size, has blocks of its own.
  if (!MC_POINT_SLABS || size > PointSlabs::kSize) return ::operator new(size);
  return Slabs().Take();
}

void CIEDesignPoint::operator delete(void *block, std::size_t size) {
  if (!block) return;
  if (!MC_POINT_SLABS || size > PointSlabs::kSize) return ::operator delete(block);
  Slabs().Give(block);
}
