// The base of every surface kind (TIN, design plane, road, cut/fill TIN, grid and z-grid):
// its identity (file path, name, description), one re-entrant lock that serialises work on
// the surface between threads, and the virtual operations through which the surface holder,
// the surface iterator and the project handle a surface without knowing its kind.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "foundation/CriticalSectionWrapper.h"
#include "platform/CString.h"

class CGeo7PTrans;

// The kinds of surface.
enum geosurf_SurfaceType : int32_t {
  geosurf_TIN = 0,        // CGeoTIN, "TIX"
  geosurf_Plane = 1,      // CGeoPlane, "FLX"
  geosurf_Road = 2,       // CGeoRoad, "RWX"
  geosurf_CutFillTIN = 3, // CGeoCutFillTIN, "CUX"
  geosurf_ZGrid = 4,      // CGeoGrid and CGeoZGrid, "GRX"
  geosurf_None = 5,       // no surface
};

class CGeoSurfaceImpl {
public:
  CGeoSurfaceImpl() = default;
  // Copies the identity; the copy has a lock of its own.
  CGeoSurfaceImpl(const CGeoSurfaceImpl &other)
      : m_filePath(other.m_filePath), m_name(other.m_name), m_description(other.m_description) {}
  // Copies the identity; the target's lock is left as it is.
  CGeoSurfaceImpl &operator=(const CGeoSurfaceImpl &other) {
    if (this != &other) {
      m_filePath = other.m_filePath;
      m_name = other.m_name;
      m_description = other.m_description;
    }
    return *this;
  }
  virtual ~CGeoSurfaceImpl() = default;

  virtual geosurf_SurfaceType GetSurfaceType() const { return geosurf_None; }
  // The data file's extension without the dot.
  virtual const WCHAR *GetFileExtension() const = 0;
  virtual const CString &FilePath() const { return m_filePath; }
  virtual void ResetFilePath() { m_filePath.Empty(); }
  virtual void SetFilePath(const CString &path) { m_filePath = path; }
  virtual const CString &Name() const { return m_name; }
  virtual void SetName(const CString &name) { m_name = name; }
  virtual void ResetName() { m_name.Empty(); }
  virtual const CString &Description() const { return m_description; }
  virtual void SetDescription(const CString &description) { m_description = description; }
  virtual void ResetDescription() { m_description.Empty(); }
  // Exchange the name or the file path with the text given, without copying either (which
  // cannot fail): for a caller that gives a surface another name for a while and must give it
  // its own back whatever happens.
  void SwapName(CString &name) noexcept { std::swap(m_name, name); }
  void SwapFilePath(CString &path) noexcept { std::swap(m_filePath, path); }
  // Empties the surface's geometry.
  virtual void Reset() = 0;
  // Applies a seven-parameter transformation to every coordinate of the surface.
  virtual void GridTransform(CGeo7PTrans &transformation) = 0;
  // Non-zero when the surface can be evaluated.
  virtual int IsAUsefulSurface() const = 0;

  // The surface's re-entrant lock.
  void Lock() const { m_lock.Enter(); }
  void Unlock() const { m_lock.Leave(); }
  vrx_util::CriticalSectionWrapper &GetLock() const { return m_lock; }

protected:
  // Takes the path as the file path without copying it (a writer's last step, which must not
  // fail once its file is in place).
  void AdoptFilePath(CString &&path) noexcept { m_filePath = std::move(path); }

private:
  mutable vrx_util::CriticalSectionWrapper m_lock;
  CString m_filePath;
  CString m_name;
  CString m_description;
};

// Holds the locks of two surfaces for an operation that works on both (merge, comparison,
// assignment). The locks are always taken in one global order (by address), so that two
// threads working on the same two surfaces in opposite roles cannot deadlock. The same
// surface given twice is locked once.
class CGeoSurfacePairLock {
public:
  CGeoSurfacePairLock(const CGeoSurfaceImpl &a, const CGeoSurfaceImpl &b) {
    const CGeoSurfaceImpl *first = &a;
    const CGeoSurfaceImpl *second = &b;
    if (std::less<const CGeoSurfaceImpl *>()(second, first)) std::swap(first, second);
    m_first = first;
    m_second = first == second ? nullptr : second;
    m_first->Lock();
    if (m_second) m_second->Lock();
  }
  ~CGeoSurfacePairLock() {
    if (m_second) m_second->Unlock();
    m_first->Unlock();
  }
  CGeoSurfacePairLock(const CGeoSurfacePairLock &) = delete;
  CGeoSurfacePairLock &operator=(const CGeoSurfacePairLock &) = delete;

private:
  const CGeoSurfaceImpl *m_first;
  const CGeoSurfaceImpl *m_second;
};

// The result of comparing two grids (filled by the z-grid comparison).
struct CGeoSurfaceComparison {
  uint16_t m_word1 = 0xFFFF; // the caller's; not used by the library
  uint16_t m_word2 = 0xFFFF; // likewise
  double m_comparedArea = 0;  // area where both grids have an elevation
  double m_areaBelow = 0;     // part of it where the first grid lies below the second
  double m_areaAbove = 0;     // part where the first grid lies above the second
  double m_volumeBelow = 0;   // cell area times elevation difference over the "below" cells
  double m_volumeAbove = 0;   // the same over the "above" cells, times the caller's factor
  double m_netVolume = 0;     // volume above minus volume below
};
