// A growable array of CGeoPoint values with a cached bounding box of their grid positions.
// It is a std::vector of points (every vector operation works on it directly) with the
// array-style names beside the container ones. Operations that may change a point mark the
// cached extents dirty; the extent getters recompute them on demand. The extents of an array
// without any point of known grid position are the seeds +1e108 (minima) and -1e108 (maxima).
#pragma once

#include <vector>

#include "geometry/CGeoPoint.h"

class CGeo7PTrans;

class CGeoPointArray : public std::vector<CGeoPoint> {
public:
  CGeoPointArray();
  CGeoPointArray(const CGeoPointArray &other);
  CGeoPointArray &operator=(const CGeoPointArray &other);
  // Copies the points; the extents become dirty.
  CGeoPointArray &operator=(const std::vector<CGeoPoint> &points);
  virtual ~CGeoPointArray() = default;

  // Copies the points only; the extents become dirty.
  void Copy(const CGeoPointArray &other);

  int GetSize() const { return static_cast<int>(size()); }
  int GetCount() const { return static_cast<int>(size()); }
  int GetUpperBound() const { return static_cast<int>(size()) - 1; }

  virtual void resize(unsigned int n);
  void SetSize(unsigned int n) { resize(n); }
  virtual void clear();
  void RemoveAll() { clear(); }
  virtual void push_back(const CGeoPoint &p);
  void Add(const CGeoPoint &p) { push_back(p); }

  // Range-checked (std::out_of_range outside [0, size)). The non-const forms mark the extents
  // dirty, since the caller may change the point.
  CGeoPoint &GetAt(int i);
  const CGeoPoint &GetAt(int i) const;
  CGeoPoint &operator[](int i) { return GetAt(i); }
  const CGeoPoint &operator[](int i) const { return GetAt(i); }
  void SetAt(int i, const CGeoPoint &p);
  // Inserts before position i (i == size appends); std::out_of_range for other positions.
  void InsertAt(int i, const CGeoPoint &p);
  // Erases count points from i; std::out_of_range when they do not all exist.
  void RemoveAt(int i, int count = 1);

  double MinEasting();
  double MinNorthing();
  double MinElevation();
  double MaxEasting();
  double MaxNorthing();
  double MaxElevation();

  // Moves every point whose grid form is complete; the extents become dirty.
  virtual void GridTransform(CGeo7PTrans &t);
  // The centre of the bounding box (not the mean of the points): unknown unless at least one
  // point has a known plan position and one a known elevation.
  CGeoPoint &Centroid(CGeoPoint &out);

protected:
  virtual void RecomputeExtents();

  bool m_dirty;
  double m_minEasting;
  double m_minNorthing;
  double m_minElevation;
  double m_maxEasting;
  double m_maxNorthing;
  double m_maxElevation;

private:
  struct Extents {
    double minE, minN, minZ, maxE, maxN, maxZ;
  };
  Extents Scan();
  void SeedExtents();
};
