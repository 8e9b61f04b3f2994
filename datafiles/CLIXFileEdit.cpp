// The line-work file's editing: layers, polylines, vertices and arcs, labels, deletion and
// purging, offsets and lengths.
#include <algorithm>
#include <cmath>

#include "datafiles/CLIXFile.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/TextCodec.h"

namespace {

using Vertex = CLIXFile::lixfile_PLVertex;

// Clearing the angle is what makes IsArc false. The pending mark must go too, or a later append or
// close would resolve the zeroed bulge again.
void MakeStraight(Vertex &v) {
  v.pending = false;
  v.radius = lixfile_StraightRadius;
  v.angle = 0;
  v.direction = geodef_Right;
}

// A vertex holds a bulge not yet resolved into an arc: radius 0 and the bulge in the angle.
bool HasPendingBulge(const Vertex &v) { return v.pending; }

// A pending vertex keeps a bulge, not an angle, in its angle field and has radius 0, so it counts
// as straight until the bulge is resolved.
bool IsArc(const Vertex &v) { return v.angle != 0 && !v.pending; }

// The arc belongs to the segment's start vertex: radius, angle and direction come from `from`,
// while `to` gives only the end point.
CGeoArc ArcOf(const Vertex &from, const Vertex &to) {
  return CGeoArc(CGeoPoint(from.position), CGeoPoint(to.position), from.radius, from.angle,
                 static_cast<geodef_Direction>(from.direction));
}

// The segment from vertex v to the next (the first after the last).
double SegmentLength(const std::vector<Vertex> &vs, size_t v) {
  const Vertex &a = vs[v];
  // The modulo joins the last vertex to the first: with 4 vertices, v = 3 ends at vertex 0. The
  // list must not be empty.
  const Vertex &b = vs[(v + 1) % vs.size()];
  if (IsArc(a)) return geo_arc_angle_to_length(a.angle, a.radius);
  // Straight segments are measured horizontally, so a difference in elevation adds nothing.
  return geo_horz_dist(a.position, b.position);
}

// A line of 10 units leaving `at` along the azimuth.
CGeoLine LineAlong(const geo_nee &at, double azimuth) { return CGeoLine(CGeoPoint(at), azimuth, 10.0, 0.0); }

// The station runs along the line from its start and the offset goes sideways from there, to the
// right when positive.
geo_nee OffsetPoint(CGeoLine &line, double station, double offset) {
  CGeoPoint out;
  line.GridHorzOffsetPoint(station, offset, out, 0.0);
  return out.Grid();
}

// The line moved sideways by the offset, reaching far both ways.
CGeoLine OffsetLine(CGeoLine &line, double offset) {
  return CGeoLine(OffsetPoint(line, -1e10, offset), OffsetPoint(line, 1e10, offset));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layers

uint16_t CLIXFile::CreateNewLayer(const CString &name, uint8_t colorIndex) {
  CSingleLock lock(&m_lock, true);
  // A full file gives lixfile_NoLayer back and stays as it was, so callers must test the result
  // before using it as an index.
  if (m_layers.size() >= lixfile_MaxLayers) return lixfile_NoLayer;
  lixfile_Layer &layer = m_layers.emplace_back();
  platform::WideCopyTruncate(layer.name, lixfile_NameUnits, name.view());
  layer.colorIndex = colorIndex;
  layer.flags = lixfile_LayerVisible;
  m_modified = 1;
  // The index is the layer's place in m_layers and holds only until a lower layer is deleted.
  return static_cast<uint16_t>(m_layers.size() - 1);
}

void CLIXFile::DeleteLayer(uint16_t l) {
  if (l >= m_layers.size()) return;
  // The erase moves every later layer down by one: with layer 1 of 0..3 gone, the old 2 and 3
  // become 1 and 2. The whole selection is dropped beforehand instead of being renumbered.
  ClearSelection();
  CSingleLock lock(&m_lock, true);
  m_layers.erase(m_layers.begin() + l);
  m_modified = 1;
}

// ---------------------------------------------------------------------------------------------
// Polylines and vertices

uint16_t CLIXFile::AppendPLine(uint16_t l, uint16_t flags, uint8_t colorIndex) {
  // Takes no lock and leaves m_modified alone; CreateNewPLine and CopyPLine do both around the
  // call. Growing the vector may move the layer's polylines, so references to them taken earlier
  // must not be used afterwards.
  if (l >= m_layers.size() || m_layers[l].plines.size() >= lixfile_MaxItems) return lixfile_NoLayer;
  std::vector<lixfile_PLine> &plines = m_layers[l].plines;
  lixfile_PLine &pl = plines.emplace_back();
  pl.flags = flags;
  pl.colorIndex = colorIndex;
  return static_cast<uint16_t>(plines.size() - 1);
}

uint16_t CLIXFile::CreateNewPLine(uint16_t l, uint16_t flags, uint8_t colorIndex) {
  CSingleLock lock(&m_lock, true);
  const uint16_t p = AppendPLine(l, flags, colorIndex);
  if (p != lixfile_NoLayer) m_modified = 1;
  return p;
}

// An arc needs the chord to the next vertex, which is not known yet when its start is added. The
// bulge therefore waits in the new vertex, and the next append resolves it. For example, a bulge
// of 1 is stored as pending; when the next vertex arrives 10 away, it becomes a half circle of
// radius 5.
bool CLIXFile::AppendVertex(lixfile_PLine &pline, lixfile_Layer &layer, const geo_nee &position, double bulge) {
  std::vector<Vertex> &vs = pline.vertices;
  // Refused before anything is changed, so the previous vertex keeps its pending bulge.
  if (vs.size() >= lixfile_MaxItems) return false;
  Vertex &v = vs.emplace_back();
  v.position = position;
  if (bulge != 0) {
    v.radius = 0;
    v.angle = lixfile_ToFloat(bulge);
    v.pending = true;
  }
  if (vs.size() > 1) {
    // Looked up after emplace_back, which may have moved the vertices.
    Vertex &previous = vs[vs.size() - 2];
    if (HasPendingBulge(previous))
      lixfile_ResolveBulge(previous.angle, geo_horz_dist(previous.position, position), previous);
  }
  // Only the vertex itself widens the extents; the part of an arc that swings out beyond its ends
  // is not counted here.
  layer.Widen(position);
  return true;
}

int CLIXFile::AddPLineVertex(uint16_t l, uint16_t p, const geo_nee &position, double bulge) {
  if (!ValidPLine(l, p)) return 0;
  CSingleLock lock(&m_lock, true);
  return AppendVertex(PL(l, p), m_layers[l], position, bulge) ? 1 : 0;
}

// Closing supplies the chord the last vertex was missing, back to the first, so a bulge still
// pending there can now become the closing arc.
void CLIXFile::ClosePLine(uint16_t l, uint16_t p) {
  if (!ValidPLine(l, p)) return;
  lixfile_PLine &pl = PL(l, p);
  pl.flags |= lixfile_PLineClosed;
  if (pl.vertices.empty()) return;
  Vertex &last = pl.vertices.back();
  if (HasPendingBulge(last))
    lixfile_ResolveBulge(last.angle, geo_horz_dist(last.position, pl.vertices.front().position), last);
}

void CLIXFile::UnclosePLine(uint16_t l, uint16_t p) {
  if (!ValidPLine(l, p) || !(PL(l, p).flags & lixfile_PLineClosed)) return;
  CSingleLock lock(&m_lock, true);
  lixfile_PLine &pl = PL(l, p);
  pl.flags &= ~lixfile_PLineClosed;
  // The last vertex no longer starts a segment. Its arc is discarded, so closing the polyline
  // again gives a straight closing segment.
  if (!pl.vertices.empty()) MakeStraight(pl.vertices.back());
  m_layers[l].RecomputeExtents();
  m_modified = 1;
}

// Replaces the vertices and derives closure from them: the polyline is closed when the last
// position repeats the first, whatever the flags say. Of the flags only lixfile_ColorSet is used,
// and without it the polyline keeps its old colour. Fewer than two vertices leave everything
// untouched.
void CLIXFile::SetPLine(uint16_t l, uint16_t p, CArray<lixfile_PLineVertex, lixfile_PLineVertex &> &vertices,
                        uint16_t flags, uint8_t colorIndex) {
  if (!ValidPLine(l, p) || vertices.GetSize() < 2) return;
  {
    CSingleLock lock(&m_lock, true);
    lixfile_PLine &pl = PL(l, p);
    // The old vertices go, and with them their selection.
    for (uint16_t v = static_cast<uint16_t>(pl.vertices.size()); v-- > 0;) SelectionVertexRemoved(l, p, v);
    pl.vertices.clear();
    pl.flags &= ~lixfile_PLineClosed;
    if (flags & lixfile_ColorSet) {
      pl.flags |= lixfile_ColorSet;
      pl.colorIndex = colorIndex;
    }
  }
  intptr_t n = vertices.GetSize();
  // The repeated end point is not stored. A, B, C, A becomes the vertices A, B, C, and the arc
  // given at C becomes the closing segment.
  const bool closed = nee_equal(vertices[n - 1].position, vertices[0].position) != 0;
  if (closed) --n;
  for (intptr_t i = 0; i < n; ++i) {
    const lixfile_PLineVertex &v = vertices[i];
    // The arc is passed on as a bulge, the tangent of a quarter of its angle in radians, negative
    // when turning right: a half circle to the right gives -tan(pi / 4) = -1. The radius is worked
    // out anew from bulge and chord; the one passed in is not read.
    float bulge = v.angle == 0 ? 0.0f : static_cast<float>(std::tan(double(v.angle) / 4.0));
    if (v.direction == geodef_Right) bulge = -bulge;
    AddPLineVertex(l, p, v.position, bulge);
  }
  // Must follow the loop, since the last vertex's bulge is resolved against the first only here.
  if (closed) ClosePLine(l, p);
  CSingleLock lock(&m_lock, true);
  // Adding vertices can only widen the extents, so the room taken by the old ones has to be
  // removed by a full recount.
  m_layers[l].RecomputeExtents();
  m_modified = 1;
}

uint16_t CLIXFile::CopyPLine(uint16_t l, uint16_t p, uint16_t target) {
  CSingleLock lock(&m_lock, true);
  if (!ValidPLine(l, p) || target >= m_layers.size()) return lixfile_NoLayer;
  // Only the closed flag is carried over, so a deleted mark on the source does not reach the copy.
  // The colour follows below if it was set.
  const uint16_t q = AppendPLine(target, PL(l, p).flags & lixfile_PLineClosed, 0);
  if (q == lixfile_NoLayer) return q;
  lixfile_PLine &copy = PL(target, q);
  copy.vertices = PL(l, p).vertices; // (the source may have moved when the target is its layer)
  if (PL(l, p).flags & lixfile_ColorSet) {
    copy.flags |= lixfile_ColorSet;
    copy.colorIndex = PL(l, p).colorIndex;
  }
  for (Vertex &v : copy.vertices) {
    v.flags &= ~lixfile_VertexSelected; // the copy is not in the selection
    m_layers[target].Widen(v.position);
  }
  m_modified = 1;
  return q;
}

uint16_t CLIXFile::ReversePLine(uint16_t l, uint16_t p) {
  if (!ValidPLine(l, p) || PL(l, p).vertices.size() < 2) return 0;
  CSingleLock lock(&m_lock, true);
  DeselectPLine(l, p);
  lixfile_PLine &pl = PL(l, p);
  // The vertices are about to change places, and a selection kept by index would then point at
  // different ones.
  for (uint16_t v = 0; v < pl.vertices.size(); ++v) DeselectVertex(l, p, v);

  // The loop overwrites the vertices in place while still needing the old neighbours, so it reads
  // from a copy.
  const std::vector<Vertex> old = pl.vertices;
  const size_t n = old.size();
  const bool closed = pl.flags & lixfile_PLineClosed;
  // Each arc moves with its segment, turning the other way: the segment from old j to old j + 1
  // runs from new n - 2 - j to new n - 1 - j; the closing segment stays the closing one.
  const auto reversedArc = [](Vertex &to, const Vertex &from) {
    to.radius = from.radius;
    to.angle = from.angle;
    // The two directions are 0 and 1, so subtracting from 1 swaps them.
    to.direction = IsArc(from) ? 1 - from.direction : from.direction;
    to.pending = false;
  };
  // With 4 closed vertices, new 0 takes the position of old 3 and the arc of old 2, which joined
  // old 2 to old 3. New 3 takes the position of old 0 and the closing arc of old 3. In an open
  // polyline the new last vertex starts no segment and is made straight.
  for (size_t k = 0; k < n; ++k) {
    pl.vertices[k] = old[n - 1 - k];
    if (k + 1 < n)
      reversedArc(pl.vertices[k], old[n - 2 - k]);
    else if (closed && !HasPendingBulge(old[n - 1]))
      reversedArc(pl.vertices[k], old[n - 1]);
    else
      MakeStraight(pl.vertices[k]);
  }
  // The extents need no recount, as the same positions remain in another order.
  m_modified = 1;
  return static_cast<uint16_t>(m_layers[l].plines.size() - 1);
}

void CLIXFile::DeletePLine(uint16_t l, uint16_t p) {
  if (!ValidPLine(l, p)) return;
  CSingleLock lock(&m_lock, true);
  // The selection is told while p still names this polyline; after the erase the later ones have
  // moved down by one.
  SelectionPLineRemoved(l, p);
  m_layers[l].plines.erase(m_layers[l].plines.begin() + p);
  m_layers[l].RecomputeExtents();
  m_modified = 1;
}

void CLIXFile::DeletePLineVertex(uint16_t l, uint16_t p, uint16_t v) {
  if (!ValidPLine(l, p) || v >= PL(l, p).vertices.size()) return;
  CSingleLock lock(&m_lock, true);
  // As with polylines, the selection is adjusted before the erase renumbers the later vertices.
  // The polyline stays even when its last vertex goes.
  SelectionVertexRemoved(l, p, v);
  PL(l, p).vertices.erase(PL(l, p).vertices.begin() + v);
  m_layers[l].RecomputeExtents();
  m_modified = 1;
}

void CLIXFile::PurgeDeletedPLines() {
  CSingleLock lock(&m_lock, true);
  for (size_t l = 0; l < m_layers.size(); ++l) {
    std::vector<lixfile_PLine> &plines = m_layers[l].plines;
    std::vector<bool> kept(plines.size());
    bool lost = false;
    for (size_t p = 0; p < plines.size(); ++p) {
      kept[p] = !(plines[p].flags & lixfile_PLineDeleted);
      lost |= !kept[p];
    }
    // A layer with nothing marked deleted is skipped, so a purge that finds nothing does not mark
    // the file as modified.
    if (!lost) continue;
    // The selection receives the table of kept polylines while the old indices still apply.
    SelectionPLinesCompacted(static_cast<uint16_t>(l), kept);
    size_t out = 0;
    for (size_t p = 0; p < plines.size(); ++p)
      if (kept[p]) plines[out++] = std::move(plines[p]);
    plines.resize(out);
    m_layers[l].RecomputeExtents();
    m_modified = 1;
  }
}

double CLIXFile::PLineLength(uint16_t l, uint16_t p) {
  if (!ValidPLine(l, p)) return 0;
  CSingleLock lock(&m_lock, true);
  const lixfile_PLine &pl = PL(l, p);
  const size_t n = pl.vertices.size();
  if (n < 2) return 0;
  // Closing adds one segment: four corners of a square with sides of 10 give 40 when closed and 30
  // when open. Two vertices 10 apart, closed, count there and back, 20.
  const size_t segments = (pl.flags & lixfile_PLineClosed) ? n : n - 1;
  double length = 0;
  for (size_t v = 0; v < segments; ++v) length += SegmentLength(pl.vertices, v);
  return length;
}

double CLIXFile::PLineVLength(uint16_t l, uint16_t p, uint16_t v) {
  if (!ValidPLine(l, p) || v >= PL(l, p).vertices.size()) return 0;
  CSingleLock lock(&m_lock, true);
  // For the last vertex this is the way back to the first, whether or not the polyline is closed.
  return SegmentLength(PL(l, p).vertices, v);
}

// Moves each vertex by the offset, to the right when positive. An inner corner goes to where its
// two neighbouring segments, both moved sideways, cross. The ends of an open polyline are moved
// square to their own segment, and `along` shifts them lengthwise.
void CLIXFile::OffsetPLine(uint16_t l, uint16_t p, double along, double offset, double vertical) {
  if (!ValidPLine(l, p) || PL(l, p).vertices.size() < 2) return;
  CSingleLock lock(&m_lock, true);
  DeselectPLine(l, p);
  for (uint16_t v = 0; v < PL(l, p).vertices.size(); ++v) DeselectVertex(l, p, v);

  lixfile_PLine &pl = PL(l, p);
  const std::vector<Vertex> &old = pl.vertices;
  // Results go into a copy because each corner is computed from the unmoved positions of its
  // neighbours.
  std::vector<Vertex> out = old;
  const size_t n = old.size();
  const bool closed = pl.flags & lixfile_PLineClosed;
  // The radius of an arc moved by the offset: inwards for an arc turning right.
  const auto shiftRadius = [&](size_t i) {
    // Always starts from the old radius, so the second call for an arc, once from each of its
    // ends, does not shift it twice. With an offset of 5, a radius of 20 becomes 15 turning right
    // and 25 turning left.
    out[i].radius = lixfile_ToFloat(old[i].direction == geodef_Right ? double(old[i].radius) - offset
                                                                      : double(old[i].radius) + offset);
  };
  // The line along which the segment i -> i + 1 ends (at i + 1) or starts (at i); an arc gives
  // its tangent there, 10 units long.
  const auto incoming = [&](size_t i) {
    // Needs i of at least 1, and `outgoing` needs a vertex after i; the loop builds the closing
    // segment itself where these do not hold.
    if (IsArc(old[i - 1])) {
      CGeoArc arc = ArcOf(old[i - 1], old[i]);
      shiftRadius(i - 1);
      // The tangent line starts at the vertex, so the vertex is at station 0. On a straight
      // incoming line it lies at the far end instead.
      return LineAlong(old[i].position, arc.GridAzimuth(arc.GridArcLength()));
    }
    return CGeoLine(old[i - 1].position, old[i].position);
  };
  const auto outgoing = [&](size_t i) {
    if (IsArc(old[i])) {
      CGeoArc arc = ArcOf(old[i], old[i + 1]);
      shiftRadius(i);
      return LineAlong(old[i].position, arc.GridAzimuth(0));
    }
    return CGeoLine(old[i].position, old[i + 1].position);
  };

  // A vertex without elevation keeps none. Where any vertex has none, the lines' grades are not
  // known and each vertex moves up from its own elevation.
  const bool anyUnset =
      std::any_of(old.begin(), old.end(), [](const Vertex &v) { return geo_is_null(v.position.elevation); });
  for (size_t i = 0; i < n; ++i) {
    geo_nee moved;
    if (i == 0 && !closed) {
      CGeoLine first(old[0].position, old[1].position);
      moved = OffsetPoint(first, along, offset);
    } else if (i == n - 1 && !closed) {
      if (IsArc(old[i - 1])) {
        CGeoLine q = incoming(i);
        moved = OffsetPoint(q, along, offset);
      } else {
        CGeoLine q(old[i - 1].position, old[i].position);
        // The line starts at the previous vertex, so its length is added to reach this one: with a
        // length of 30 and `along` 2, the station is 32.
        moved = OffsetPoint(q, along + q.GridHDistance(), offset);
      }
    } else {
      // The closing segment counts as straight, its arc unchanged.
      CGeoLine q = i == 0 ? CGeoLine(old[n - 1].position, old[0].position) : incoming(i);
      CGeoLine pOut = i == n - 1 ? CGeoLine(old[i].position, old[0].position) : outgoing(i);
      double station = 0;
      CGeoPoint meet;
      // With this bit set no crossing is used: the vertex moves square to the outgoing line from
      // its start, and `along` applies. Otherwise `along` has no effect on the corner.
      if (q.Intersection(pOut, station, meet, 0.001) & 0x02) {
        moved = OffsetPoint(pOut, along, offset);
      } else {
        // Going east to (10, 0) and then north, an offset of 1 moves the first line to northing -1
        // and the second to easting 11, so the corner lands at (11, -1).
        CGeoLine q2 = OffsetLine(q, offset);
        CGeoLine p2 = OffsetLine(pOut, offset);
        q2.Intersection(p2, station, meet, 0.0001);
        moved = meet.Grid();
      }
    }
    out[i].position.easting = moved.easting;
    out[i].position.northing = moved.northing;
    // An elevation of 5 with a vertical of 2 gives 7 if any vertex of the polyline has none;
    // otherwise 2 is added to the elevation found on the moved line.
    const double own = old[i].position.elevation;
    out[i].position.elevation = geo_is_null(own) ? geo_null : (anyUnset ? own : moved.elevation) + vertical;
  }
  // `old` refers to these same vertices, so it must not be read after this.
  pl.vertices = std::move(out);
  m_modified = 1;
}

// ---------------------------------------------------------------------------------------------
// Labels

uint16_t CLIXFile::AppendLabel(uint16_t l, const WCHAR *text, const geo_nee &position, double rotation, double height,
                               uint16_t flags, uint8_t colorIndex, uint8_t inView) {
  // Takes no lock itself; AddLabel holds it around the call. A layer that does not exist or is
  // full of labels is left unchanged.
  if (l >= m_layers.size() || m_layers[l].labels.size() >= lixfile_MaxItems) return lixfile_NoLayer;
  std::vector<lixfile_Label> &labels = m_layers[l].labels;
  lixfile_Label &label = labels.emplace_back();
  // A null text makes an empty label, and a longer one is cut to fit the field.
  platform::WideCopyTruncate(label.text, lixfile_LabelUnits, text ? std::u16string_view(text) : u"");
  label.rotation = lixfile_ToFloat(rotation);
  label.height = lixfile_ToFloat(height);
  label.position = position;
  label.clip.inView = inView;
  label.flags = flags;
  label.colorIndex = colorIndex;
  // The strokes of the text as kept (at most 32 units).
  CTextLabelSegments strokes(label.text, position, height, rotation);
  // The stroke builder lives only until the end of this method, so its segments are copied into
  // the label.
  label.segments.assign(strokes.Segments(), strokes.Segments() + strokes.SegmentCount());
  return static_cast<uint16_t>(labels.size() - 1);
}

uint16_t CLIXFile::AddLabel(uint16_t l, const WCHAR *text, geo_nee &position, double rotation, double height,
                            uint16_t flags, uint8_t colorIndex) {
  CSingleLock lock(&m_lock, true);
  // New labels start with 255 as their view mark, while those read from a file start with 0.
  return AppendLabel(l, text, position, rotation, height, flags, colorIndex, 255);
}
