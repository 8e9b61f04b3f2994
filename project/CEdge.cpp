#include "project/CEdge.h"

#include <algorithm>
#include <cmath>

#include "project/GeoQuadrant.h"

void CEdge::MBR(yaqt::CRect &rect, CPLineVertexSource *source) const {
  if (!source) return;
  pjxfile_PLVertex a{}, b{};
  if (!source->GetPLineVertex(m_layer, m_polyline, m_start, a) || !source->GetPLineVertex(m_layer, m_polyline, m_end, b))
    return;
  const geo_nee &p = a.position, &q = b.position;
  rect.top = std::max(p.northing, q.northing);
  rect.bottom = std::min(p.northing, q.northing);
  rect.left = std::min(p.easting, q.easting);
  rect.right = std::max(p.easting, q.easting);

  // An arc from the bulge of the start vertex: none for a straight segment or a radius below
  // 1 mm.
  const double bulge = a.bulge;
  if (bulge == 0 || !std::isfinite(bulge)) return;
  const double dN = q.northing - p.northing, dE = q.easting - p.easting;
  const double chord = std::hypot(dN, dE);
  const double angle = 4 * std::atan(std::fabs(bulge));
  const double radius = chord / (2 * std::sin(angle / 2));
  if (!(radius >= 0.001) || !std::isfinite(radius)) return;
  // The centre lies on the chord's perpendicular bisector, at chord/2 * cot(angle/2) to the left
  // of the chord for a counter-clockwise arc (positive bulge), to the right for a clockwise one;
  // cot(angle/2) = (1 - b^2) / 2|b|, negative past a half circle.
  const double k = (1 - bulge * bulge) / (4 * bulge);
  const double cN = (p.northing + q.northing) / 2 + dE * k;
  const double cE = (p.easting + q.easting) / 2 - dN * k;

  pjxfile_PLVertex rel{};
  rel.position = {p.northing - cN, p.easting - cE, 0};
  int qs = geo_quadrant(rel);
  rel.position = {q.northing - cN, q.easting - cE, 0};
  int qe = geo_quadrant(rel);
  // Walk clockwise from qs to qe.
  if (bulge > 0) std::swap(qs, qe);
  if (qs == qe && angle > 1.5707963267948966) qe += 4;
  if (qe < qs) qe += 4;
  for (int i = qs + 1; i <= qe; ++i) {
    switch (i % 4) {
    case 1: rect.right = cE + radius; break;
    case 2: rect.bottom = cN - radius; break;
    case 3: rect.left = cE - radius; break;
    default: rect.top = cN + radius; break;
    }
  }
}
