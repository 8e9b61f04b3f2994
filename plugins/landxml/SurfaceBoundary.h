// The boundaries that trim a surface of a design (a Surface's SourceData/Boundaries/Boundary
// with edgeTrim="true"): outer boundaries, voids and the islands in them, each a closed outline
// in plan. A face is kept where its centroid lies inside an outer boundary (where the surface has
// one) and in no void, or in a void and in an island as well. Faces are kept or left out whole:
// no face is cut at an outline, so the trimmed surface's edge runs along its own faces' sides,
// within a face of the outline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imex/CIESurface.h"

enum class BoundaryKind { Outer, Void, Island };

class SurfaceBoundary {
public:
  struct PlanPoint {
    double north = 0, east = 0;
  };

  // The boundary of the outline through the points in order (a last point that repeats the first
  // closes it and is left out). nullopt, with *why, where the points outline no area: fewer than
  // three, on one line, or beyond the finite numbers.
  static std::optional<SurfaceBoundary> Make(BoundaryKind kind, std::vector<PlanPoint> points, std::string *why);

  BoundaryKind Kind() const { return m_kind; }
  // Whether the position lies inside the outline (by the count of its sides crossed on the way
  // east from it: odd inside, even outside).
  bool Contains(double north, double east) const;

private:
  SurfaceBoundary(BoundaryKind kind, std::vector<PlanPoint> points);
  // The band of northing the value lies in (the first or the last beyond the outline).
  size_t Band(double north) const;
  // Files each side in the bands its northing spans: as many bands as sides, fewer where long
  // sides would fill more than a few entries a side.
  void Index();

  BoundaryKind m_kind;
  std::vector<PlanPoint> m_points;
  double m_south = 0, m_north = 0, m_west = 0, m_east = 0; // the outline's extents
  double m_bandHeight = 0;
  size_t m_bands = 1;
  std::vector<uint32_t> m_firstSide; // of each band in m_sides, and the end
  std::vector<uint32_t> m_sides;     // the sides of each band (side k runs from point k to k + 1)
};

// Leaves out the faces of the surface that its boundaries trim away; returns how many.
size_t TrimAtBoundaries(CIESurface &surface, const std::vector<SurfaceBoundary> &boundaries);
