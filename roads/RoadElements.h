// The element objects a road owns: its horizontal elements (CGeoLine, CGeoArc, CGeoEntrySpiral,
// CGeoExitSpiral) and its vertical elements (CGeoVertPoint, CGeoVertSymParabola,
// CGeoVertCircular). Each lives in a block of the library's private heap (they are made only
// through New and Clone, with the heap's operator new) and is reached through
// one interface per chain, so that the road, its iterator, its file and its drawing never switch
// over the element kinds: the kinds are the rows of RoadElements.cpp.
//
// An element keeps what its evaluations need, worked out once when it is laid or first asked (a
// line its start and its direction's cosine and sine, an arc its centre and the azimuth of its
// start's radius, a spiral its azimuths' cosines and sines and its end), so that a station, an
// offset or a point is worked out without making a line or the element's trigonometry afresh.
// What it keeps depends on the element alone: it answers the same whatever was asked before.
//
// Local stations s are metres from the element's start; offsets are positive to the right of the
// direction of travel; azimuths are normalised grid azimuths; a signed radius is positive on a
// clockwise curve, negative on a counter-clockwise one and 2e100 on a straight.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "foundation/vlSharedMemoryHeap.h"
#include "geometry/CGeoPoint.h"

// The horizontal element types; 6 answers "no element".
enum georoad_HorzElementType : int32_t {
  georoad_Line = 0,        // CGeoLine
  georoad_Arc = 1,         // CGeoArc
  georoad_EntrySpiral = 2, // CGeoEntrySpiral
  georoad_ExitSpiral = 3,  // CGeoExitSpiral
  georoad_NoHorizontal = 6,
};

// The vertical element types; 3 answers "no element".
enum georoad_VertElementType : int32_t {
  georoad_VertPoint = 0,     // CGeoVertPoint, a vertical intersection point
  georoad_VertParabola = 1,  // CGeoVertSymParabola
  georoad_VertCircular = 2,  // CGeoVertCircular
  georoad_NoVertical = 3,
};

class georoad_HorzElement : public vrx_lib::vlSharedMemoryHeap {
public:
  // A copy of the caller's object of the type (a CGeoLine for 0 ...), in the private heap;
  // null for another type or when the heap is exhausted.
  static georoad_HorzElement *New(georoad_HorzElementType type, const void *element);
  virtual ~georoad_HorzElement() = default;
  // Null when the heap is exhausted.
  virtual georoad_HorzElement *Clone() const = 0;
  virtual georoad_HorzElementType Type() const = 0;
  // *element = the object, by its class's assignment (element points to an object of the class).
  virtual void CopyTo(void *element) const = 0;

  virtual double Length() = 0;
  // The element's own start azimuth (a line's azimuth, the others' entry azimuth).
  virtual double StartAzimuth() = 0;
  virtual double EndAzimuth() = 0;
  virtual CGeoPoint &StartPt() = 0;
  virtual CGeoPoint &EndPt() = 0;
  // The radius that sets the spacing of points along the element: 2e100 for a line, the arc's
  // radius, a spiral's circular-end radius.
  virtual double Radius() = 0;
  // A spiral's second radius (2e100 where it meets a straight); 2e100 for the others.
  virtual double Radius2() { return geo_straight_radius; }
  // The radius at the element's end: the same as Radius but for an exit spiral, whose end has
  // its second radius.
  virtual double EndRadius() { return Radius(); }
  // Right (1) for a line.
  virtual geodef_Direction Direction() = 0;

  // Rebuilds the element at `start`, heading `azimuth`, with its own dimensions.
  virtual void MoveTo(const CGeoPoint &start, double azimuth) = 0;
  // The point at a local station, extended beyond the ends; tolerance is a spiral's series
  // tolerance.
  virtual void Point(double s, double tolerance, CGeoPoint &out) = 0;
  virtual double Azimuth(double s) = 0;
  // Local station, offset and azimuth of a point. The normals at the element's ends divide the
  // plane: between them the point lies along the element (its station the foot of its normal),
  // behind the start's before it, ahead of the end's beyond it, measured along the tangent or
  // circle there (at most half a turn round a circle; a point that is both, past where the two
  // normals cross inside a curve, belongs to the end it lies nearer). The same answer whatever
  // was asked before; `tolerance` is a spiral's: within it of the alignment the offset is 0.
  virtual void Deltas(CGeoPoint &p, double tolerance, double &s, double &offset, double &azimuth) = 0;
  virtual double SignedRadius(double s) = 0;
  // The same element travelled from its end to its start (an entry spiral becomes an exit
  // spiral of the opposite direction, keeping its second radius); null when the heap is exhausted.
  virtual georoad_HorzElement *Reversed() = 0;
};

class georoad_VertElement : public vrx_lib::vlSharedMemoryHeap {
public:
  // A new element of the type in the private heap (a point ignores the length); null for another
  // type or when the heap is exhausted.
  static georoad_VertElement *New(georoad_VertElementType type, double station, double elevation, double length);
  virtual ~georoad_VertElement() = default;
  virtual georoad_VertElement *Clone() const = 0;
  virtual georoad_VertElementType Type() const = 0;
  virtual double Station() const = 0;
  virtual double Elevation() const = 0;
  // 0 for a point.
  virtual double Length() const = 0;
  virtual void Set(double station, double elevation, double length) = 0;
};

// Owns one element object: copies clone it (std::bad_alloc when the heap is exhausted), the
// owner's end deletes it.
template <class T> class georoad_Owned {
public:
  georoad_Owned() = default;
  explicit georoad_Owned(T *p) : m_p(p) {}
  georoad_Owned(const georoad_Owned &other) : m_p(other.m_p ? other.m_p->Clone() : nullptr) {
    if (other.m_p && !m_p) throw std::bad_alloc();
  }
  georoad_Owned(georoad_Owned &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  georoad_Owned &operator=(georoad_Owned other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~georoad_Owned() { delete m_p; }

  T *get() const { return m_p; }
  T *operator->() const { return m_p; }
  T &operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

private:
  T *m_p = nullptr;
};
