// The point file's model and its editing: layers, points with their numbering and description
// pool, deletion and purging, the transformation of the selected points.
#include "datafiles/CPointFile.h"

#include <algorithm>
#include <new>
#include <string>

#include "foundation/Conversions.h"
#include "foundation/RememberedValues.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"
#include "platform/Progress.h"
#include "platform/TextCodec.h"
#include "platform/Time.h"

namespace {

// The first `n` units of a text, never ending between the halves of a surrogate pair.
std::u16string_view Cut(std::u16string_view text, size_t n) {
  // The result is a view into the argument, not a copy, so the text behind it has to stay alive
  // and unchanged while the view is used.
  if (text.size() <= n) return text;
  // 0xD800 to 0xDBFF are the first halves of surrogate pairs. If the last unit kept is one, its
  // partner would be cut off, so it goes too: a limit of 64 then gives 63 units. Testing n first
  // keeps n - 1 from wrapping.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
}

// Building a string view from a null pointer is undefined, so null becomes the empty text here.
std::u16string_view View(const WCHAR *text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// The point quadtree's callback: the position of point `index` of the layer given as caller data.
int LayerPointCallback(uint32_t index, geo_nee &out, void *callerData) {
  // The caller data is the address of the layer's slot in m_layers, so a tree must be told
  // whenever its layer moves; DeleteLayer does this. Returning 0 tells the tree that there is no
  // such point.
  const pnxfile_Layer *layer = static_cast<const pnxfile_Layer *>(callerData);
  if (!layer || index >= layer->points.size()) return 0;
  out = layer->points[index].position;
  return 1;
}

FILETIME Now() {
  FILETIME ft{0, 0};
  platform::GetSystemTimeAsFileTime(&ft);
  return ft;
}

// Milliseconds since 1970 as a FILETIME, through the calendar as the host's clock gives it.
FILETIME FromJavaTime(uint64_t milliseconds) {
  SYSTEMTIME st{};
  FILETIME ft{0, 0};
  _javatime2systemtime(milliseconds, &st);
  platform::SystemTimeToFileTime(&st, &ft);
  return ft;
}

// The default symbol: a 3 x 3 dot in the middle.
void DefaultSymbol(uint16_t rows[16]) {
  // 0x0380 has bits 7, 8 and 9 set, which SymbolPixel reads as columns 7 to 9; with rows 7 to 9
  // that makes the dot.
  std::fill(rows, rows + 16, uint16_t(0));
  rows[7] = rows[8] = rows[9] = 0x0380;
}

} // namespace

CPointFile::CPointFile()
    : m_sortedList(new (std::nothrow) CPointList(&ListName, &ListDescription, &ListLayerName, &ListType, &ListTime,
                                                 &ListPosition, &ListSetPosition, nullptr, this,
                                                 ptlist_SortAddition)) {
  // Room for the maximum is taken at once because the quadtrees hold addresses of layer slots. As
  // CreateNewLayer stops at the same limit, its push_back never reallocates and the slots stay
  // where they are.
  m_layers.reserve(pnxfile_MaxLayers);
}

CPointFile::CPointFile(const CString &key) : CPointFile() {
  m_regKey = key;
  if (!m_regKey.IsEmpty()) ReadLastUsed();
}

CPointFile::~CPointFile() {
  if (!m_regKey.IsEmpty()) _storeLastUsedPath(m_regKey, m_path);
  Reset();
}

void CPointFile::ReadLastUsed() {
  const std::u16string path = _readLastUsedPath(m_regKey);
  if (path.empty()) return;
  if (!Read(path.c_str(), nullptr)) Reset();
}

void CPointFile::Reset() {
  m_layers.clear();
  m_defaultLayer = 0;
  m_selection.layers.RemoveAll();
  m_selection.points.RemoveAll();
  // The layers are already gone at this point. Should the list report a position through
  // ListSetPosition meanwhile, ValidPoint fails there and nothing is written.
  if (m_sortedList) m_sortedList->RemoveAll();
  m_modified = 0;
}

// ---- points

const WCHAR *CPointFile::PointName(uint16_t l, uint32_t p) {
  const int32_t n = Pt(l, p).number;
  if (n == pnxfile_NoNumber) return u"";
  const std::string digits = std::to_string(n);
  // One buffer serves all points, so the text of one name is overwritten by asking for the next;
  // compare two names only after copying the first. The digits are ASCII and can be widened one by
  // one, a minus sign included.
  m_nameBuffer.assign(digits.begin(), digits.end());
  return m_nameBuffer.c_str();
}

const WCHAR *CPointFile::PointDescription(uint16_t l, uint32_t p) const {
  const pnxfile_Layer &layer = m_layers[l];
  const int32_t d = layer.points[p].descriptionIndex;
  // pnxfile_NoDescription needs no test of its own: as 0x7FFFFFFF it lies beyond the end of the
  // pool and ends up here with the other indices out of range.
  if (d < 0 || static_cast<size_t>(d) >= layer.descriptions.size()) return u"";
  return layer.descriptions[static_cast<size_t>(d)].c_str();
}

void CPointFile::PointSetColorIdx(uint16_t l, uint32_t p, uint8_t index) {
  pnxfile_Point &pt = Pt(l, p);
  // The index has effect only together with the flag; without it PointColor takes the layer's
  // colour. PointClearColor drops just the flag and leaves the index in place.
  pt.colorIndex = index;
  pt.flags |= pnxfile_PointColorSet;
}

COLORREF CPointFile::PointColor(uint16_t l, uint32_t p) const {
  const pnxfile_Point &pt = Pt(l, p);
  return (pt.flags & pnxfile_PointColorSet) ? m_palette[pt.colorIndex] : LayerColor(l);
}

// ---- layers

void CPointFile::SetLayerName(uint16_t l, const WCHAR *name) { m_layers[l].name = Cut(View(name), pnxfile_NameChars); }

uint32_t CPointFile::NumberOfPoints(uint16_t l, int all) const {
  const pnxfile_Layer &layer = m_layers[l];
  if (all) return layer.Count();
  // Deleted points remain in the vector, so this walks the whole layer. Callers that loop over
  // points should fetch the count once.
  return static_cast<uint32_t>(std::count_if(layer.points.begin(), layer.points.end(), [](const pnxfile_Point &pt) {
    return (pt.flags & pnxfile_PointDeleted) == 0;
  }));
}

uint32_t CPointFile::TotalNumberOfPoints() const {
  uint32_t total = 0;
  for (const pnxfile_Layer &layer : m_layers) total += layer.Count();
  return total;
}

const WCHAR *CPointFile::LastPtDescriptor(uint16_t l) const {
  return l < NumberOfLayers() ? m_layers[l].lastPtDescriptor.c_str() : u"";
}

int32_t CPointFile::IncrementPtNumber(int32_t &number) {
  if (number == pnxfile_NoNumber) return number;
  // The step from 0x7FFFFFFE lands on pnxfile_NoNumber, and from then on the test above keeps it
  // there: numbering ends instead of wrapping to negative values.
  number = static_cast<int32_t>(static_cast<uint32_t>(number) + 1u);
  return number;
}

int CPointFile::SymbolPixel(uint16_t l, int row, int col) const {
  // The remainder keeps the shift within the width of the type; columns 16 to 31 read as 0 because
  // a row has only 16 bits. For 0x0380 and column 8 the shift leaves 3, whose low bit gives 1. The
  // row is not reduced and must be 0 to 15.
  return (m_layers[l].symbol[row] >> (static_cast<unsigned>(col) % 32u)) & 1u ? 1 : 0;
}

void CPointFile::SetSymbol(uint16_t l, const uint16_t rows[16]) {
  vrx_util::AutoCriticalSection lock(m_lock);
  std::copy(rows, rows + 16, m_layers[l].symbol);
  m_modified = 1;
}

double CPointFile::MinEasting(uint16_t l) const {
  const pnxfile_Layer &layer = m_layers[l];
  // A tree can exist over no points, since PurgeDeletedPoints and TransformSelected rebuild trees
  // for empty layers as well; hence the second test. Points marked deleted stay in the tree until
  // a purge.
  return layer.quadTree.Exists() && !layer.points.empty() ? layer.quadTree.MinEasting() : geo_null;
}
double CPointFile::MaxEasting(uint16_t l) const {
  const pnxfile_Layer &layer = m_layers[l];
  return layer.quadTree.Exists() && !layer.points.empty() ? layer.quadTree.MaxEasting() : geo_null;
}
double CPointFile::MinNorthing(uint16_t l) const {
  const pnxfile_Layer &layer = m_layers[l];
  return layer.quadTree.Exists() && !layer.points.empty() ? layer.quadTree.MinNorthing() : geo_null;
}
double CPointFile::MaxNorthing(uint16_t l) const {
  const pnxfile_Layer &layer = m_layers[l];
  return layer.quadTree.Exists() && !layer.points.empty() ? layer.quadTree.MaxNorthing() : geo_null;
}

uint16_t CPointFile::NamedLayerIndex(const WCHAR *name) {
  vrx_util::AutoCriticalSection lock(m_lock);
  // Both sides are cut by the same rule, so a 70-unit name finds the layer that was stored under
  // its first 64 units. A null name looks for a layer with an empty name.
  const std::u16string_view wanted = Cut(View(name), pnxfile_NameChars);
  for (size_t l = 0; l < m_layers.size(); ++l)
    if (Cut(m_layers[l].name, pnxfile_NameChars) == wanted) return static_cast<uint16_t>(l);
  return pnxfile_NoLayer;
}

uint32_t CPointFile::FindClosestPoint(uint16_t l, geo_nee &position, double radius,
                                      int (*filter)(uint32_t point, void *user), void *user, int last) {
  vrx_util::AutoCriticalSection lock(m_lock);
  // Points marked deleted are still in the tree, so a caller that wants them passed over has to
  // reject them in its filter.
  CGeoQuadTree *tree = l < m_layers.size() ? m_layers[l].quadTree.Tree() : nullptr;
  if (!tree) return geo_no_index;
  return tree->FindClosest(position, radius, filter, user, last);
}

void CPointFile::RebuildSortedPointList() {
  if (!m_sortedList) return;
  // The first function must give the full count, deleted points included, because the second is
  // asked about raw point indices and does the leaving out. The third records in each point where
  // the list put it.
  m_sortedList->Rebuild(
      NumberOfLayers(), [&](uint16_t l) { return m_layers[l].Count(); },
      [&](uint16_t l, uint32_t p) {
        return (m_layers[l].state & pnxfile_LayerVisible) && !(m_layers[l].points[p].flags & pnxfile_PointDeleted);
      },
      [&](uint16_t l, uint32_t p, int32_t position) { m_layers[l].points[p].listPosition = position; });
}

// ---- the shared rules of adding points

pnxfile_Layer CPointFile::NewLayer() {
  pnxfile_Layer layer;
  DefaultSymbol(layer.symbol);
  layer.owner = this;
  return layer;
}

// The layer's address goes into the tree, so the layer must already sit in its final slot; a tree
// made for a local layer would point at the wrong object after the move.
void CPointFile::NewQuadTree(pnxfile_Layer &layer) { layer.quadTree.Make(64, &LayerPointCallback, &layer); }

void CPointFile::RebuildQuadTree(pnxfile_Layer &layer) {
  // A tree knows points by index and position, so it is made anew whenever either changes for
  // points already in it: after a purge, an edit of a position or a transformation.
  NewQuadTree(layer);
  layer.quadTree.AddPoints(0, layer.Count());
}

void CPointFile::NoteNumber(pnxfile_Layer &layer, int32_t number) {
  if (number == pnxfile_NoNumber) return;
  // The latest number counts, not the highest: after 100 the next is 101, but adding a point
  // numbered 5 then makes the next 6.
  layer.lastPtNumber = number;
  layer.nextPtNumber = number;
  IncrementPtNumber(layer.nextPtNumber);
}

int32_t CPointFile::PoolDescription(pnxfile_Layer &layer, std::u16string_view description) {
  // Only the pool's last entry is compared, so A, B, A takes three entries. If the last entry is
  // "TREE" and "Tree" arrives, the point shares that entry and reads "TREE", while the layer's
  // last descriptor becomes "Tree".
  const std::u16string_view text = Cut(description, pnxfile_NameChars);
  // Mostly the entry before, letter for letter.
  if (layer.descriptions.empty() ||
      (layer.descriptions.back() != text && platform::WideCompareNoCase(layer.descriptions.back(), text) != 0))
    layer.descriptions.emplace_back(text);
  layer.lastPtDescriptor = text;
  return static_cast<int32_t>(layer.descriptions.size() - 1);
}

bool CPointFile::StorePoint(pnxfile_Layer &layer, const pnxfile_Point &point) {
  // geo_no_index stands for "no point" in searches and in the purge's index map, so no real point
  // may ever get it as its index.
  if (layer.points.size() >= geo_no_index - 1) return false;
  if (!layer.quadTree.Exists()) NewQuadTree(layer);
  try {
    // The point has to be in the vector before the tree hears of it, because LayerPointCallback
    // refuses an index at or past the end.
    layer.points.push_back(point);
  } catch (const std::bad_alloc &) {
    return false;
  }
  layer.quadTree.AddPoints(layer.Count() - 1, 1);
  return true;
}

void CPointFile::ListPoint(uint16_t l, uint32_t p) {
  // Only the layer's visibility is tested here; a caller whose point may be marked deleted tests
  // that first, as SetPoint does.
  if (m_sortedList && (m_layers[l].state & pnxfile_LayerVisible)) m_sortedList->AddPoint(l, p);
}

void CPointFile::UnlistPoint(uint16_t l, uint32_t p) {
  // The position is the one the list last reported through ListSetPosition, which spares a search.
  // A point of a hidden layer may have none, and then there is nothing to remove.
  const int32_t position = Pt(l, p).listPosition;
  if (m_sortedList && position != ptlist_NoPosition) m_sortedList->Remove(position);
}

// ---- layers: creation and deletion

uint16_t CPointFile::CreateNewLayer(const CString &name, uint8_t colourIndex, int32_t nextNumber,
                                    const WCHAR *lastDescriptor, uint16_t state) {
  vrx_util::AutoCriticalSection lock(m_lock);
  if (m_layers.size() >= pnxfile_MaxLayers) return pnxfile_NoLayer;
  // Built outside the vector and moved in at the end. This works because the layer has no quadtree
  // yet; StorePoint makes one with the first point, when the layer is in its slot.
  pnxfile_Layer layer = NewLayer();
  layer.name = Cut(name.view(), pnxfile_NameChars);
  layer.colorIndex = colourIndex;
  layer.state = state;
  layer.nextPtNumber = nextNumber;
  if (nextNumber != pnxfile_NoNumber) layer.state |= pnxfile_LayerAutoNumber;
  layer.lastPtDescriptor = Cut(View(lastDescriptor), pnxfile_NameChars);
  m_layers.push_back(std::move(layer));
  m_modified = 1;
  return static_cast<uint16_t>(m_layers.size() - 1);
}

void CPointFile::DeleteLayer(uint16_t l) {
  if (l >= m_layers.size()) return;
  // Selection entries name layers by index, and the erase shifts those after l: with five layers,
  // deleting 2 turns 3 and 4 into 2 and 3. Old entries would then name points of other layers.
  ClearSelection();
  vrx_util::AutoCriticalSection lock(m_lock);
  m_layers.erase(m_layers.begin() + l);
  // The slots after it moved down: their quadtrees read their points from the new slots.
  for (size_t i = l; i < m_layers.size(); ++i)
    m_layers[i].quadTree.UpdateCallerData(&m_layers[i]);
  if (m_defaultLayer == l) m_defaultLayer = 0;
  // The sorted list refers to points by layer index as well, so it is filled again from the
  // shifted layers.
  RebuildSortedPointList();
  m_modified = 1;
}

// ---- points: adding, editing, deleting

int CPointFile::AddPoint(int32_t number, const CString &description, CGeoPoint &point, uint16_t l, uint32_t flags,
                         uint64_t time, uint8_t colourIndex) {
  if (l >= m_layers.size()) return 0;
  vrx_util::AutoCriticalSection lock(m_lock);
  pnxfile_Layer &layer = m_layers[l];
  pnxfile_Point pt;
  pt.number = number;
  pt.flags = flags;
  pt.colorIndex = colourIndex;
  pt.creationTime = time ? FromJavaTime(time) : Now();
  // Without the grid flag the point is not asked for coordinates, and the position keeps its
  // initial geo_null values.
  if (flags & pnxfile_PointNEZ) point.GetGrid(pt.position);

  // The rules change the layer only once the point is stored.
  const int32_t lastNumber = layer.lastPtNumber, nextNumber = layer.nextPtNumber;
  const std::u16string lastDescriptor = layer.lastPtDescriptor;
  const size_t poolSize = layer.descriptions.size();
  // Numbering and pooling come before storing because StorePoint copies the point, which must
  // carry its description index by then. The values saved above undo both if storing fails.
  NoteNumber(layer, number);
  if (!description.IsEmpty())
    pt.descriptionIndex = PoolDescription(layer, description.view());
  else
    layer.lastPtDescriptor.clear();
  if (!StorePoint(layer, pt)) {
    layer.lastPtNumber = lastNumber;
    layer.nextPtNumber = nextNumber;
    layer.lastPtDescriptor = lastDescriptor;
    // PoolDescription adds at most one entry, at the end, so shrinking to the old size takes back
    // exactly what this call added.
    layer.descriptions.resize(poolSize);
    return 0;
  }
  const uint32_t p = layer.Count() - 1;
  ListPoint(l, p);
  // A point that arrives with the selected flag also needs its entry in the lists, since
  // TransformSelected and the selection count go by the lists and not by the flag.
  if (flags & pnxfile_PointSelected) {
    m_selection.layers.Add(l);
    m_selection.points.Add(p);
  }
  m_modified = 1;
  return 1;
}

void CPointFile::ReservePoints(uint16_t l, uint32_t points) {
  vrx_util::AutoCriticalSection lock(m_lock);
  if (l < m_layers.size()) m_layers[l].points.reserve(points);
}

int CPointFile::AddNEZ(const geo_nee &position, uint16_t l, uint32_t flags, uint8_t colourIndex) {
  if (l >= m_layers.size()) return 0;
  vrx_util::AutoCriticalSection lock(m_lock);
  pnxfile_Point pt;
  pt.position = position;
  // The position given is a grid position, so the marks of the other two forms are dropped and the
  // grid mark is set: 0x0106 becomes 0x0101. Unlike AddPoint, this leaves the layer's numbering
  // and last descriptor alone.
  pt.flags = (flags & ~uint32_t(pnxfile_PointHVD | pnxfile_PointWGS)) | pnxfile_PointNEZ;
  pt.colorIndex = colourIndex;
  pt.creationTime = Now();
  if (!StorePoint(m_layers[l], pt)) return 0;
  ListPoint(l, m_layers[l].Count() - 1);
  m_modified = 1;
  return 1;
}

int CPointFile::SetPoint(uint16_t l, uint32_t p, int32_t number, const CString &description, CGeoPoint &point,
                         uint32_t flags, uint8_t colourIndex) {
  if (!ValidPoint(l, p)) return 0;
  vrx_util::AutoCriticalSection lock(m_lock);
  pnxfile_Layer &layer = m_layers[l];
  pnxfile_Point &pt = layer.points[p];
  // Renumbering an existing point does not go through NoteNumber, so the layer's last and next
  // numbers stay as they are.
  pt.number = number;
  if (description.IsEmpty()) {
    pt.descriptionIndex = pnxfile_NoDescription;
    layer.lastPtDescriptor.clear();
  } else {
    // Compared with the point's own description, not with the end of the pool. A changed text gets
    // a new entry and the old one is never overwritten, because other points may share it. A
    // change of case alone keeps the old entry.
    const std::u16string_view text = Cut(description.view(), pnxfile_NameChars);
    if (pt.descriptionIndex == pnxfile_NoDescription ||
        platform::WideCompareNoCase(PointDescription(l, p), std::u16string(text).c_str()) != 0) {
      layer.descriptions.emplace_back(text);
      pt.descriptionIndex = static_cast<int32_t>(layer.descriptions.size() - 1);
    }
    layer.lastPtDescriptor = text;
  }
  if (flags & pnxfile_PointNEZ) point.GetGrid(pt.position);
  // The new flags replace the old ones entirely, so bits that should survive, such as the colour
  // flag, must be passed in again. The attribute flag is the exception: it is worked out below
  // from the number and description, whatever the caller gave.
  pt.flags = flags;
  if (pt.number != pnxfile_NoNumber || pt.descriptionIndex != pnxfile_NoDescription)
    pt.flags |= pnxfile_PointAttribute;
  else
    pt.flags &= ~uint32_t(pnxfile_PointAttribute);
  pt.colorIndex = colourIndex;
  // The point moves to the end of the sorted list (while it belongs there at all).
  UnlistPoint(l, p);
  if (!(pt.flags & pnxfile_PointDeleted)) ListPoint(l, p);
  // The quadtree places points by position: it follows a moved point.
  if ((flags & pnxfile_PointNEZ) && layer.quadTree.Exists()) RebuildQuadTree(layer);
  m_modified = 1;
  return 1;
}

void CPointFile::DeletePoint(uint16_t l, uint32_t p) {
  if (!ValidPoint(l, p)) return;
  vrx_util::AutoCriticalSection lock(m_lock);
  pnxfile_Point &pt = Pt(l, p);
  // The point is only marked and keeps its slot, so the indices of the points after it remain
  // valid until PurgeDeletedPoints closes the gaps.
  pt.flags |= pnxfile_PointDeleted;
  if (pt.flags & pnxfile_PointSelected) DeselectPoint(l, p);
  UnlistPoint(l, p);
}

void CPointFile::PurgeDeletedPoints() {
  vrx_util::AutoCriticalSection lock(m_lock);
  // The new index of every kept point, per layer, for the selection.
  std::vector<std::vector<uint32_t>> moved(m_layers.size());
  bool purged = false;
  for (size_t l = 0; l < m_layers.size(); ++l) {
    pnxfile_Layer &layer = m_layers[l];
    std::vector<uint32_t> &map = moved[l];
    map.resize(layer.points.size(), geo_no_index);
    uint32_t kept = 0;
    for (uint32_t p = 0; p < layer.Count(); ++p) {
      if (layer.points[p].flags & pnxfile_PointDeleted) continue;
      // Points move down in place; kept is never above p, so no point is overwritten before it has
      // been read. With points 1 and 3 of five deleted, the map becomes 0, none, 1, none, 2.
      if (kept != p) layer.points[kept] = layer.points[p];
      map[p] = kept++;
    }
    // Nothing was deleted in this layer. Its map is already filled with unchanged indices, which
    // the selection step below needs if another layer was purged.
    if (kept == layer.Count()) continue;
    layer.points.resize(kept);
    RebuildQuadTree(layer);
    purged = true;
  }
  if (purged) {
    // The selection follows its points; entries of purged points go.
    pnxfile_Selection kept;
    // Going through the entries in order keeps the order of selection; each surviving entry gets
    // its new index from the map.
    for (INT_PTR i = 0; i < m_selection.points.GetSize(); ++i) {
      const uint16_t l = m_selection.layers[i];
      const uint32_t p = m_selection.points[i];
      if (l >= moved.size() || p >= moved[l].size() || moved[l][p] == geo_no_index) continue;
      kept.layers.Add(l);
      kept.points.Add(moved[l][p]);
    }
    m_selection = kept;
    m_modified = 1;
  }
  if (m_modified) RebuildSortedPointList();
}

void CPointFile::TransformSelected(CGeo7PTrans &transformation, CProgressCtrl *progress) {
  vrx_util::AutoCriticalSection lock(m_lock);
  if (progress) progress->SetPos(0);
  const INT_PTR n = m_selection.points.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    const uint16_t l = m_selection.layers[i];
    const uint32_t p = m_selection.points[i];
    if (ValidPoint(l, p)) {
      pnxfile_Point &pt = Pt(l, p);
      CGeoPoint point(pt.position);
      // Kept aside because GetGrid overwrites the position. The second elevation then moves by the
      // same difference: if the elevation goes from 100 to 102.5, a second elevation of 98 becomes
      // 100.5.
      const double elevation = pt.position.elevation;
      point.GridTransform(transformation);
      point.GetGrid(pt.position);
      if ((m_layers[l].state & pnxfile_LayerSecondElevation) && pt.secondElevation != geo_null)
        pt.secondElevation += pt.position.elevation - elevation;
    }
    // The product is formed in 64 bits so that a large selection cannot overflow it. For 4 points
    // the steps are 0, 25, 50 and 75; the bar does not reach 100 here.
    if (progress) progress->SetPos(static_cast<int>(static_cast<int64_t>(i) * 100 / n));
  }
  // The trees still hold the old positions; they are rebuilt once after the loop, for every layer,
  // rather than after each point.
  for (pnxfile_Layer &layer : m_layers) RebuildQuadTree(layer);
  m_modified = 1;
}

// ---- the sorted list's callbacks

const WCHAR *CPointFile::ListName(uint16_t l, uint32_t p, void *user) { return static_cast<CPointFile *>(user)->PointName(l, p); }
const WCHAR *CPointFile::ListDescription(uint16_t l, uint32_t p, void *user) {
  return static_cast<CPointFile *>(user)->PointDescription(l, p);
}
const WCHAR *CPointFile::ListLayerName(uint16_t l, uint32_t, void *user) { return static_cast<CPointFile *>(user)->LayerName(l); }
uint32_t CPointFile::ListType(uint16_t l, uint32_t p, void *user) { return static_cast<CPointFile *>(user)->PointFlags(l, p); }
FILETIME CPointFile::ListTime(uint16_t l, uint32_t p, void *user) {
  return static_cast<CPointFile *>(user)->PointCreationTime(l, p);
}
// The pointer leads into the layer's point storage, so it holds only until points are added to or
// removed from that layer.
const geo_nee *CPointFile::ListPosition(uint16_t l, uint32_t p, void *user) {
  return &static_cast<CPointFile *>(user)->PointNEZ(l, p);
}
void CPointFile::ListSetPosition(uint16_t l, uint32_t p, int32_t position, void *user) {
  CPointFile *file = static_cast<CPointFile *>(user);
  // This is the one callback that checks its indices, so a report about a point that no longer
  // exists is dropped.
  if (file->ValidPoint(l, p)) file->Pt(l, p).listPosition = position;
}
