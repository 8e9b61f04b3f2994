// Surfaces:
//   Surfaces/Surface/Definition        surfaces: Pnts/P by id, Faces/F (3 ids; 4 for a
//                                      grid, split in two), invisible faces (i="1") left out
//                                                                                  surfaces (3)
//     SourceData/Boundaries/Boundary   with edgeTrim="true": the faces outside its outer
//                                      boundaries and inside its voids (islands excepted) left
//                                      out, whole, by their centroids (SurfaceBoundary.h); one
//                                      that cannot be applied is named in a text, and the
//                                      surface keeps its faces
//     SourceData/Breaklines/Breakline  not converted (the TIN is the design's faces): counted,
//                                      with their points, in a text
// A surface that gives no triangle (no faces, or only faces on one point twice, which have no
// area) is named in a text, and no TIN is written for it. A point id given twice, or a face on a
// missing surface point, spoils its surface.

#include "LandXMLParse.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SurfaceBoundary.h"
#include "platform/LargeBlocks.h"

namespace landxml {

namespace {

// A point id, a whole number of at most 19 digits (blanks around it allowed, as the format's
// integer types allow them).
bool ParseId(std::string_view t, uint64_t *id) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  if (t.empty() || t.size() > 19) return false;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *id = v;
  return true;
}

} // namespace

// The positions of a surface by the ids of its points: a table over the ids' range where the
// ids are dense (at most about two slots a point), else a hash table of the ids.
class PointIdIndex {
public:
  // Files ids[i] as the id of position i. False when an id is given twice, with *twice the
  // smallest such id. Throws std::bad_alloc when memory runs out.
  bool Build(const std::vector<uint64_t> &ids, uint64_t *twice) {
    const size_t n = ids.size();
    bool once = true; // no id given twice so far
    const auto givenTwice = [&](uint64_t id) {
      if (once || id < *twice) *twice = id;
      once = false;
    };
    if (n == 0) return true;
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    m_first = *low;
    m_dense = *high - *low < 2 * static_cast<uint64_t>(n) + 64;
    if (m_dense) {
      platform::ReserveLarge(m_slots, static_cast<size_t>(*high - *low) + 1);
      m_slots.assign(static_cast<size_t>(*high - *low) + 1, kNone);
      for (size_t i = 0; i < n; ++i) {
        uint32_t &slot = m_slots[static_cast<size_t>(ids[i] - m_first)];
        if (slot != kNone) givenTwice(ids[i]);
        else slot = static_cast<uint32_t>(i);
      }
      return once;
    }
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    platform::ReserveLarge(m_keys, size);
    platform::ReserveLarge(m_slots, size);
    m_keys.assign(size, kEmpty);
    m_slots.assign(size, kNone);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = Slot(ids[i]);
      if (m_keys[at] == ids[i]) {
        givenTwice(ids[i]);
        continue;
      }
      m_keys[at] = ids[i];
      m_slots[at] = static_cast<uint32_t>(i);
    }
    return once;
  }

  // The position of the point with the id; false when the surface has none.
  bool Find(uint64_t id, uint32_t *index) const {
    if (m_slots.empty()) return false;
    if (m_dense) {
      if (id < m_first || id - m_first >= m_slots.size()) return false;
      *index = m_slots[static_cast<size_t>(id - m_first)];
      return *index != kNone;
    }
    const size_t at = Slot(id);
    if (m_keys[at] != id) return false;
    *index = m_slots[at];
    return true;
  }

private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // An id has at most 19 digits: this is none.
  static constexpr uint64_t kEmpty = UINT64_MAX;

  // The slot of the id in the hash table: where it is, or the free slot where it would go.
  size_t Slot(uint64_t id) const {
    uint64_t x = (id ^ (id >> 31)) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    const size_t mask = m_keys.size() - 1;
    size_t at = static_cast<size_t>(x) & mask;
    while (m_keys[at] != kEmpty && m_keys[at] != id) at = (at + 1) & mask;
    return at;
  }

  uint64_t m_first = 0;
  bool m_dense = true;
  std::vector<uint32_t> m_slots; // by id - m_first (dense), else beside m_keys
  std::vector<uint64_t> m_keys;
};

// The index of a surface's point ids, made again only when points were read since.
struct IndexedIds {
  PointIdIndex ids;
  size_t count = SIZE_MAX; // the ids it was made of (ids are only ever added)
  bool once = true;        // no id given twice
  uint64_t twice = 0;      // the smallest id given twice

  // Made of `all` (unless it is already); false when an id is given twice.
  bool Of(const std::vector<uint64_t> &all) {
    if (count != all.size()) {
      twice = 0;
      once = ids.Build(all, &twice);
      count = all.size();
    }
    return once;
  }
};

// The fewest bytes a surface point and a face take in a document ("<P id="1">0 0 0</P>",
// "<F>1 2 3</F>"), by which the room for a surface's points and faces is reserved: no more
// than the rest of the document can hold.
constexpr uint64_t kLeastPointBytes = 19, kLeastFaceBytes = 12;
// Triangles a point of a surface has, about: a triangulation of n points has about 2n.
constexpr uint64_t kTrianglesPerPoint = 2;

bool Parse::ReadSurfaces() {
  return Children([&](std::string_view name) {
    if (name != "Surface") return Child::Skip;
    const std::string surfaceName = AttributeOr("name");
    std::optional<Failure> refused;
    if (!Part([&] { return ReadSurface(); }, &refused)) return Child::Fail;
    if (refused) Refuse("surface \"" + Excerpt(surfaceName) + "\"", *refused);
    return Child::Done;
  });
}

bool Parse::ReadSurface() {
  const std::string surfaceName = AttributeOr("name");
  auto surface = std::make_unique<CIESurface>(CVrxStringT::FromUtf8(surfaceName));
  surface->SetDescription(CVrxStringT::FromUtf8(AttributeOr("desc")));
  std::vector<uint64_t> ids;     // the id of each position
  std::vector<uint64_t> pending; // three point ids a face, from the first face not taken at once
  IndexedIds index;              // the positions by id, made for the faces
  bool faces = false;            // a visible face was read
  std::vector<SurfaceBoundary> boundaries; // those that trim its faces
  std::vector<std::string> notApplied;     // the texts of those that cannot be applied
  BreakLines breakLines;                   // its break lines, not converted
  bool ok = Children([&](std::string_view name) {
    if (name == "SourceData") return Step(ReadSourceData(surfaceName, &boundaries, &notApplied, &breakLines));
    if (name != "Definition") return Child::Skip;
    std::string type = Enumerated("surfType");
    if (!type.empty() && type != "TIN" && type != "grid") return Step(Malformed("unknown surface type \"" + type + "\""));
    return Step(Children([&](std::string_view part) {
      if (part == "Pnts") return Step(ReadSurfacePoints(surface.get(), &ids));
      if (part == "Faces") return Step(ReadFaces(type, ids, surface.get(), &pending, &index, &faces));
      return Child::Skip;
    }));
  });
  if (!ok) return false;
  // Faces refer to point ids: every id once, every face to points the surface has.
  if (!index.Of(ids)) return Malformed("surface point id " + std::to_string(index.twice) + " given twice");
  std::vector<uint64_t>().swap(ids);
  surface->ReserveTriangles(static_cast<size_t>(surface->GetNumberOfTriangles()) + pending.size() / 3);
  for (size_t f = 0; f + 2 < pending.size(); f += 3) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k)
      if (!index.ids.Find(pending[f + k], &c[k])) return Malformed("a face refers to the missing surface point " + std::to_string(pending[f + k]));
    surface->AddTriangle(c[0], c[1], c[2]); // a face on one point twice has no area and is left out
  }
  const bool trimmed = TrimAtBoundaries(*surface, boundaries) > 0;
  m_messages.insert(m_messages.end(), notApplied.begin(), notApplied.end());
  if (breakLines.count > 0) m_messages.push_back("surface \"" + surfaceName + "\": " + breakLines.Text());
  // A surface without triangles is no surface: the design is read as one without it, and the
  // host is told so.
  if (surface->GetNumberOfTriangles() > 0) {
    m_surfaces.push_back(std::move(surface));
  } else {
    if (trimmed) ++m_surfacesEmptied;
    m_messages.push_back("surface \"" + surfaceName +
                         (trimmed  ? "\": no face lies inside its boundaries; no TIN is written for it"
                          : faces ? "\": its faces have no area; no TIN is written for it"
                                  : "\" has no faces; no TIN is written for it"));
  }
  return true;
}

// "2 break lines ("EOP L", "EOP R") are not converted; they hold 49 points".
std::string BreakLines::Text() const {
  const bool one = count == 1;
  std::string text = std::to_string(count) + (one ? " break line" : " break lines");
  if (!names.empty()) {
    text += " (";
    for (size_t i = 0; i < names.size(); ++i) {
      const bool last = i + 1 == names.size() && names.size() == count;
      text += (i == 0 ? "" : last ? " and " : ", ") + ("\"" + names[i] + "\"");
    }
    if (count > names.size()) text += " and " + std::to_string(count - names.size()) + " more";
    text += ")";
  }
  text += one ? " is not converted" : " are not converted";
  if (points > 0)
    text += std::string(one ? "; it holds " : "; they hold ") + std::to_string(points) +
            (points == 1 ? " point" : " points");
  return text;
}

// A surface's SourceData: its boundaries that trim its faces (edgeTrim="true": the outer
// boundaries, voids and islands of SurfaceBoundary.h), into `boundaries`, and its break lines,
// counted into `breakLines` (the TIN is made of the design's faces, which its exporter has already
// laid along its break lines). A boundary that cannot be applied (of an unknown type, or whose
// outline cannot be read or encloses no area) leaves the surface's faces as they are, with a text
// in `texts` that names it; the surface is read.
bool Parse::ReadSourceData(const std::string &surfaceName, std::vector<SurfaceBoundary> *boundaries,
                           std::vector<std::string> *texts, BreakLines *breakLines) {
  return Children([&](std::string_view name) {
    if (name == "Breaklines") return Step(CountBreakLines(breakLines));
    if (name != "Boundaries") return Child::Skip;
    return Step(Children([&](std::string_view element) {
      if (element != "Boundary") return Child::Skip;
      const std::string trims = Enumerated("edgeTrim");
      if (trims != "true" && trims != "1") return Child::Skip; // it outlines the data, the faces stay
      const std::string boundaryName = AttributeOr("name"), type = Enumerated("bndType");
      std::vector<RawPoint> points;
      std::optional<Failure> fault;
      const bool read = Part([&] {
        return Children([&](std::string_view list) {
          if (list != "PntList2D" && list != "PntList3D") return Child::Skip;
          return Step(ReadPointList(list, "the boundary", &points));
        });
      }, &fault);
      if (!read) return Child::Fail;
      const BoundaryKind kind = type == "void" ? BoundaryKind::Void : type == "island" ? BoundaryKind::Island
                                                                                        : BoundaryKind::Outer;
      std::string why;
      if (fault) why = fault->text;
      else if (type != "outer" && type != "void" && type != "island")
        why = type.empty() ? "it gives no type (bndType)" : "unknown boundary type \"" + Excerpt(type) + "\"";
      if (why.empty()) {
        std::vector<SurfaceBoundary::PlanPoint> outline;
        outline.reserve(points.size());
        for (const RawPoint &p : points) outline.push_back({p.north, p.east});
        if (auto boundary = SurfaceBoundary::Make(kind, std::move(outline), &why)) boundaries->push_back(std::move(*boundary));
      }
      if (!why.empty())
        texts->push_back("surface \"" + surfaceName + "\": " +
                         (boundaryName.empty() ? std::string("a boundary without a name")
                                               : "its boundary \"" + Excerpt(boundaryName) + "\"") +
                         " is not applied (" + why + "); the faces it would trim away are kept");
      return Child::Done;
    }));
  });
}

// The break lines of a surface's Breaklines, with the points of their lists (PntList3D "N E Z
// ...", PntList2D "N E ..."), counted (what the lists hold is not read as numbers: nothing of
// them is converted), and the first few names.
bool Parse::CountBreakLines(BreakLines *breakLines) {
  std::string text;
  std::vector<std::string_view> &tokens = m_tokens;
  return Children([&](std::string_view element) {
    if (element != "Breakline") return Child::Skip;
    ++breakLines->count;
    if (const std::string name = AttributeOr("name"); !name.empty() && breakLines->names.size() < BreakLines::kNamed)
      breakLines->names.push_back(Excerpt(name));
    return Step(Children([&](std::string_view list) {
      if (list != "PntList3D" && list != "PntList2D") return Child::Skip;
      if (!Text(&text)) return Child::Fail;
      Tokens(text, &tokens);
      breakLines->points += tokens.size() / (list == "PntList3D" ? 3 : 2);
      return Child::Done;
    }));
  });
}

bool Parse::ReadSurfacePoints(CIESurface *surface, std::vector<uint64_t> *ids) {
  // Room for as many points as the rest of the document holds with two faces each (what is
  // reserved beyond the points read is never touched, and takes no memory).
  const uint64_t room = ids->size() + BytesAhead() / (kLeastPointBytes + kTrianglesPerPoint * kLeastFaceBytes);
  if (room < (uint64_t{1} << 31)) {
    surface->ReservePositions(static_cast<size_t>(room));
    platform::ReserveLarge(*ids, static_cast<size_t>(room));
  }
  std::string text, copy;
  std::vector<double> v;
  return Children([&](std::string_view name) {
    if (name != "P") return Child::Skip;
    uint64_t id = 0;
    const std::string_view idText = AttributeView("id", "", &copy);
    if (!ParseId(idText, &id))
      return Step(Malformed("wrong surface point id \"" + Excerpt(idText) + "\""));
    if (!Text(&text) || !Numbers(text, "a surface point", 3, 0, &v)) return Child::Fail;
    m_unitsUsed = true;
    surface->AddPosition(CIEPosition3D{v[0] * m_lengthFactor, v[1] * m_lengthFactor, v[2] * m_lengthFactor});
    ids->push_back(id);
    return Child::Done;
  });
}

// A face whose points are all read already becomes the surface's triangle at once (a
// surface whose points are given twice is refused once it is read); from the first one that
// refers to a point not read yet (given later in the surface, or missing), the faces wait in
// `pending` as their ids, to be taken once the surface is read: in order either way, and what
// is wrong found in the order of the old reading (the document first, then a point given
// twice, then the first face on a missing point).
bool Parse::ReadFaces(const std::string &surfType, const std::vector<uint64_t> &ids, CIESurface *surface,
                      std::vector<uint64_t> *pending, IndexedIds *indexed, bool *faces) {
  const PointIdIndex &index = indexed->ids;
  if (pending->empty()) indexed->Of(ids);
  // Room for the triangles of the points read so far, as far as the rest of the document can
  // hold them.
  const uint64_t room = std::min<uint64_t>(kTrianglesPerPoint * ids.size() + 16, BytesAhead() / kLeastFaceBytes);
  if (room < (uint64_t{1} << 31))
    surface->ReserveTriangles(static_cast<size_t>(surface->GetNumberOfTriangles()) + static_cast<size_t>(room));
  const auto take = [&](uint64_t a, uint64_t b, uint64_t c) {
    uint32_t at[3];
    if (pending->empty() && index.Find(a, &at[0]) && index.Find(b, &at[1]) && index.Find(c, &at[2]))
      surface->AddTriangle(at[0], at[1], at[2]); // a face on one point twice has no area and is left out
    else
      pending->insert(pending->end(), {a, b, c});
  };
  std::string text, copy;
  std::vector<std::string_view> &tokens = m_tokens;
  const size_t typeCorners = surfType == "grid" ? 4 : surfType == "TIN" ? 3 : 0; // 0: as many as given
  return Children([&](std::string_view name) {
    if (name != "F") return Child::Skip;
    const std::string_view given = AttributeView("i", "0", &copy);
    const bool invisible = given != "0" && (CollapsedBlanks(given) == "1" || CollapsedBlanks(given) == "true");
    if (!Text(&text)) return Child::Fail;
    if (invisible) return Child::Done;
    Tokens(text, &tokens);
    size_t corners = typeCorners ? typeCorners : tokens.size();
    if (tokens.size() != corners || (corners != 3 && corners != 4)) return Step(Malformed("a face needs three point ids (four on a grid)"));
    uint64_t id[4];
    for (size_t k = 0; k < corners; ++k)
      if (!ParseId(tokens[k], &id[k])) return Step(Malformed("wrong point id in a face: \"" + Excerpt(tokens[k]) + "\""));
    *faces = true;
    take(id[0], id[1], id[2]);
    if (corners == 4) take(id[0], id[2], id[3]);
    return Child::Done;
  });
}

} // namespace landxml
