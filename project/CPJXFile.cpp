// The project's life cycle (construction, reset, copy, destruction) and its whole-project
// accessors.
#include "project/CPJXFile.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <new>

#include "anysurface/SurfaceKinds.h"
#include "foundation/RememberedValues.h"
#include "foundation/SetError.h"
#include "platform/Progress.h"
#include "project/CPolyLineQTree.h"

CPJXFile::CPJXFile() { Construct(); }

CPJXFile::CPJXFile(const CString &regKey) : m_regKey(regKey) {
  Construct();
  if (m_regKey.IsEmpty()) return;
  const std::u16string path = _readLastUsedPath(m_regKey);
  if (path.empty()) return;
  pjxfile_Error error = pjxfile_NoError;
  // A failed read may leave part of a project behind, so the project goes back to empty. The
  // registry key survives the reset.
  if (!Read(path.c_str(), &error, nullptr)) Reset();
}

void CPJXFile::Construct() {
  m_currentIds.fill(pjxfile_None);
  // The list must exist before ResetLocked, because ReleaseLocked empties it without testing the
  // pointer. It is made once; later resets empty it and keep it, with its callbacks bound to this
  // project.
  m_sortedList = std::make_unique<CPointList>(ListName, ListDescription, ListLayerName, ListType, ListTime,
                                              ListPosition, ListSetPosition, ListExtendedCode, this,
                                              ptlist_SortAddition);
  ResetLocked();
}

CPJXFile::~CPJXFile() {
  // Remembering the path is the one step that needs memory; when there is none, the path is
  // not remembered.
  if (!m_regKey.IsEmpty()) {
    // An exception that left the destructor would end the program, so running out of memory is
    // caught here and the release below still runs.
    try {
      _storeLastUsedPath(m_regKey, m_filePath);
    } catch (const std::bad_alloc &) {
    }
  }
  ReleaseLocked();
}

void CPJXFile::ReportProgress(CProgressCtrl *progress, double done, double total) {
  // The position is a whole percentage, cut towards zero: 1 of 3 gives 33. A total of 0 reports
  // nothing, which also avoids the division.
  if (progress && total > 0) progress->SetPos(static_cast<int>(done * 100.0 / total));
}

void CPJXFile::Reset() {
  Guard guard(m_lock);
  ResetLocked();
}

// The caller holds m_lock, or is the constructor, when no other thread can know the object yet.
void CPJXFile::ResetLocked() {
  // Everything is let go before the empty parts are made (the edge index, the first string
  // table, the connection slots), so that a reset after memory ran out, as a failed read makes
  // one, finds room for them.
  ReleaseLocked();
  m_edgeIndex = std::make_unique<CPolyLineQTree>(this);
  // A project that has been reset has one empty string table, not none.
  m_stringTables.emplace_back();
  for (int slot = 0; slot < 4; ++slot) SetWorkNestConnectionParams(u"", u"", u"", u"", 21211, 30, slot);
  m_currentIds.fill(pjxfile_None);
  m_headerDouble = 0.0;
  // Cleared last, so that a change mark set by a step above does not outlast the reset.
  m_modified = 0;
}

void CPJXFile::ReleaseLocked() {
  // The edges hold only indices of layers, polylines and vertices, so the index goes before the
  // layers it describes.
  m_edgeIndex.reset();
  // The label selection is not deleted here. Only its pointer back is cut, so that it does not go
  // on referring to a project whose labels are gone.
  if (m_lastLabelSelection) m_lastLabelSelection->m_project = nullptr;
  m_lastLabelSelection = nullptr;
  m_layers.clear();
  // What is remembered by layer name belongs to the layers just cleared and must not answer for
  // the next ones.
  m_layerByName.Forget();
  m_defaultLayer = 0;
  m_selection.clear();
  for (CPJXSelectionSet &set : m_storedSets) set.clear();
  m_sortedList->RemoveAll();
  m_stringTables.clear();
  m_quickCodes.clear();
  DeleteAllSurfaces();
  m_patterns.clear();
  m_stations.clear();
  m_profiles.clear();
  m_regions.clear();
  m_transformation.Reset();
}

CPJXFile &CPJXFile::operator=(CPJXFile &source) {
  // Tested before locking, since std::scoped_lock must not be handed the same mutex twice, and
  // before the reset, which would empty the source.
  if (this == &source) return *this;
  // Both locks, taken together so that two projects assigned to each other from two threads
  // cannot deadlock.
  std::scoped_lock locks(m_lock, source.m_lock);
  ResetLocked();
  CopyFrom(source);
  return *this;
}

// Needs a target that has just been reset, because layers, surfaces and profiles are appended, and
// both locks held. The target keeps its own registry key and progress callback.
void CPJXFile::CopyFrom(CPJXFile &source) {
  m_name = source.m_name;
  m_description = source.m_description;
  m_filePath = source.m_filePath;
  m_stringTables = source.m_stringTables;
  m_quickCodes = source.m_quickCodes;
  m_palette = source.m_palette;
  m_defaultLayer = source.m_defaultLayer;
  for (const auto &from : source.m_layers) {
    m_layers.push_back(std::make_unique<pjxfile_Layer>());
    CopyLayer(*from, *m_layers.back());
  }
  m_edgeIndex = std::make_unique<CPolyLineQTree>(*source.m_edgeIndex);
  // The copied edges are indices, which fit here because the layers were copied in the same order.
  // Without this call the tree would still read its vertices from the source project.
  m_edgeIndex->SetProject(this);
  m_transformation = source.m_transformation;

  // The surfaces in the source's registry order, each a copy under the source record's values.
  for (const CPJXSurface *record : source.m_surfaces) {
    const geosurf_Kind *kind = geosurf_FindKind(record->Type());
    // A surface of an unknown kind, or a record without a surface, is left out, so the copy can
    // hold fewer surfaces than the source.
    if (!kind || !record->Child()) continue;
    CGeoSurfaceImpl *copy = kind->copy(*record->Child());
    // When AddSurface succeeds the project has taken over the copy, and its record is the last in
    // m_surfaces. When it refuses, the copy still belongs to this loop and is deleted below.
    if (AddSurface(record->Type(), copy, record->m_layer, record->m_state, record->m_creationTime, record->m_id,
                   nullptr))
      m_surfaces.back()->SetSurfaceVisible(record->SurfaceIsVisible());
    else
      delete copy;
  }
  for (const auto &profile : source.m_profiles) m_profiles.push_back(profile->Clone());
  m_patterns = source.m_patterns;
  // Patterns copied by value still name the source as their owner, so each is pointed at this
  // project.
  for (CPJXHolePattern &pattern : m_patterns) pattern.m_owner = this;
  m_selection = source.m_selection;
  m_storedSets = source.m_storedSets;
  m_stations = source.m_stations;
  // The list's callbacks read names, descriptions and positions from this project, so it is
  // rebuilt only once the layers and string tables are in place.
  RebuildSortedPointList(1);
  // Set after the surfaces are added, so that the source's choice stands whatever the steps above
  // did to it. The surfaces were added under their source ids, so the ids mean the same here.
  m_currentIds = source.m_currentIds;
  m_connections = source.m_connections;
  m_comment = source.m_comment;
  m_workNestId = source.m_workNestId;
  m_ownerId = source.m_ownerId;
  m_regions = source.m_regions;
}

// Copies field by field, so a new field of pjxfile_Layer must be added here too. The owner is the
// exception: it becomes this project.
void CPJXFile::CopyLayer(const pjxfile_Layer &from, pjxfile_Layer &to) {
  std::copy(std::begin(from.name), std::end(from.name), to.name);
  std::copy(std::begin(from.note), std::end(from.note), to.note);
  to.lastPtName = from.lastPtName;
  to.nextPtName = from.nextPtName;
  std::copy(std::begin(from.lastPtDescriptor), std::end(from.lastPtDescriptor), to.lastPtDescriptor);
  to.colorIdx = from.colorIdx;
  to.state = from.state;
  std::copy(std::begin(from.symbol), std::end(from.symbol), to.symbol);
  to.originE = from.originE;
  to.originN = from.originN;
  to.points = from.points;
  to.plines = from.plines;
  to.labels = from.labels;
  to.owner = this;
  to.maxE = from.maxE;
  to.maxN = from.maxN;
  to.minE = from.minE;
  to.minN = from.minN;
  to.drilledDepth = from.drilledDepth;
  to.avoidanceProximity = from.avoidanceProximity;
  // The indexes: new trees over this layer, with the source's content.
  to.pointIndex.CopyFrom(from.pointIndex, &to);
  // A layer without a label index gives a copy without one. The tree's indices stay valid because
  // to.labels already holds the same labels in the same order.
  if (from.labelIndex) {
    // The layer handed over is the new one, so LabelPosition looks the labels up in the copy.
    to.labelIndex = std::make_unique<CGeoQuadTree>(64, LabelPosition, &to, nullptr);
    *to.labelIndex = *from.labelIndex;
  }
}

// ---------------------------------------------------------------------------------------------
// Whole-project accessors.

void CPJXFile::SetName(const CString &name) {
  m_name = name;
  m_modified = 1;
}

void CPJXFile::SetDescription(const CString &description) {
  m_description = description;
  m_modified = 1;
}

void CPJXFile::SetRegKey(const CString &key) {
  m_regKey = key;
  m_modified = 1;
}

// With a registry key set, the destructor then stores the empty path, and a constructor that reads
// back an empty path opens no file.
void CPJXFile::ResetFilePath() {
  m_filePath.Empty();
  m_modified = 1;
}

// Neither value is project content: setting them does not mark the project modified, and a reset
// or a copy leaves them as they are.
void CPJXFile::SetProgressCallback(int (*callback)(unsigned short, const WCHAR *, double, void *), void *user) {
  m_progressCallback = callback;
  m_progressUser = user;
}

uint32_t CPJXFile::TotalNumberSelectedPoints() const { return static_cast<uint32_t>(m_selection.NumberOfPoints()); }
uint16_t CPJXFile::TotalNumberSelectedPLines() const { return static_cast<uint16_t>(m_selection.NumberOfPLines()); }
uint16_t CPJXFile::TotalNumberSelectedVertices() const {
  return static_cast<uint16_t>(m_selection.NumberOfVertices());
}
uint16_t CPJXFile::TotalNumberSelectedLabels() const { return static_cast<uint16_t>(m_selection.NumberOfLabels()); }
uint16_t CPJXFile::TotalNumberSelectedControlPoints() const {
  return static_cast<uint16_t>(m_selection.m_controlPoints.GetSize());
}

const CPJXSelectionSet *CPJXFile::Selection(pjxfile_eSelectionSet which) const {
  // SelectionSet only picks an address and changes nothing, so the cast lets both forms share one
  // lookup.
  return const_cast<CPJXFile *>(this)->SelectionSet(which);
}

CPJXSelectionSet *CPJXFile::SelectionSet(pjxfile_eSelectionSet which) {
  if (which == pjxfile_CurrentSelection) return &m_selection;
  // The enum value is itself the index into m_storedSets, so renumbering the enum changes which
  // set is picked. A value past the third set gives nullptr.
  if (which <= pjxfile_SelectionSet3) return &m_storedSets[which];
  return nullptr;
}

// Must keep pace with SelectionSet: a set added there needs its own point flag here. An unknown
// value gives 0, which marks no point.
uint32_t CPJXFile::PointMark(pjxfile_eSelectionSet which) {
  switch (which) {
  case pjxfile_CurrentSelection: return pjxfile_PtSelected;
  case pjxfile_SelectionSet1: return pjxfile_PtInSet1;
  case pjxfile_SelectionSet2: return pjxfile_PtInSet2;
  case pjxfile_SelectionSet3: return pjxfile_PtInSet3;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Callbacks of the sorted point list and of the layers' quadtrees.

const WCHAR *CPJXFile::ListName(uint16_t layer, uint32_t point, void *user) {
  // `user` is the project that Construct handed to the list; the callbacks below cast it back in
  // the same way.
  return static_cast<CPJXFile *>(user)->PointName(layer, point);
}
const WCHAR *CPJXFile::ListDescription(uint16_t layer, uint32_t point, void *user) {
  return static_cast<CPJXFile *>(user)->PointDescription(layer, point);
}
const WCHAR *CPJXFile::ListLayerName(uint16_t layer, uint32_t, void *user) {
  return static_cast<CPJXFile *>(user)->LayerName(layer);
}
uint32_t CPJXFile::ListType(uint16_t layer, uint32_t point, void *user) {
  return static_cast<CPJXFile *>(user)->PointFlags(layer, point);
}
FILETIME CPJXFile::ListTime(uint16_t layer, uint32_t point, void *user) {
  return static_cast<CPJXFile *>(user)->PointCreationTime(layer, point);
}
const geo_nee *CPJXFile::ListPosition(uint16_t layer, uint32_t point, void *user) {
  // Hands out the address of the position PointNEZ refers to, not a copy, so it must not be kept
  // across changes to the points.
  return &static_cast<CPJXFile *>(user)->PointNEZ(layer, point);
}
void CPJXFile::ListSetPosition(uint16_t layer, uint32_t point, int32_t position, void *user) {
  // The list reports where it has put a point, and the point keeps that place.
  static_cast<CPJXFile *>(user)->PointAt(layer, point).listPosition = position;
}
const WCHAR *CPJXFile::ListExtendedCode(uint16_t layer, uint32_t point, uint16_t code, void *user) {
  return static_cast<CPJXFile *>(user)->PointExtendedCode(layer, point, code);
}

// Here the user pointer is the layer, not the project. A null layer or an index past the last
// point returns 0 and leaves `out` as it was.
int CPJXFile::PointPosition(uint32_t index, geo_nee &out, void *layer) {
  const pjxfile_Layer *l = static_cast<const pjxfile_Layer *>(layer);
  if (!l || index >= l->points.size()) return 0;
  out = l->points[index].position;
  return 1;
}

// The label counterpart of PointPosition, passed to the label tree in CopyLayer; it reads the
// position at the time of the call, from the layer the tree was given.
int CPJXFile::LabelPosition(uint32_t index, geo_nee &out, void *layer) {
  const pjxfile_Layer *l = static_cast<const pjxfile_Layer *>(layer);
  if (!l || index >= l->labels.size()) return 0;
  out = l->labels[index].position;
  return 1;
}
