// Text labels of the project's layers: adding them with their strokes, deleting and purging,
// selecting, copying from the line-work file and from other projects, moving the selected ones
// to another layer, and the label query by rectangle.
#include <algorithm>

#include "platform/TextCodec.h"
#include "project/CPJXFile.h"

namespace {

// With this limit the largest index AddLabel can hand out is 0xFFFE, so a real label is never
// mistaken for none.
constexpr size_t kMaxLabels = 0xFFFF; // u16 indices; 0xFFFF means none

} // namespace

// ---------------------------------------------------------------------------------------------
// The host's query result.

CPJXLabelSelection::CPJXLabelSelection(const CPJXLabelSelection &other) : m_valid(other.m_valid) {
  for (const CGeoQuadTreeSelection *s : other.m_layers) m_layers.push_back(new CGeoQuadTreeSelection(*s));
}

// Without the self-assignment test, Reset would destroy the very selections about to be cloned.
// The target's m_project is left alone, so a selection the project already remembers stays
// remembered.
CPJXLabelSelection &CPJXLabelSelection::operator=(const CPJXLabelSelection &other) {
  if (this == &other) return *this;
  Reset();
  for (const CGeoQuadTreeSelection *s : other.m_layers) m_layers.push_back(new CGeoQuadTreeSelection(*s));
  m_valid = other.m_valid;
  return *this;
}

// m_project is set only while the project remembers this selection, so the call back removes the
// project's pointer before it dangles.
CPJXLabelSelection::~CPJXLabelSelection() {
  Reset();
  if (m_project) m_project->ForgetLabelSelection(this);
}

void CPJXLabelSelection::Reset() {
  for (CGeoQuadTreeSelection *s : m_layers) delete s;
  m_layers.clear();
}

// The comparison matters: a selection that is going away must not wipe the memory of another one
// that has since taken its place.
void CPJXFile::ForgetLabelSelection(CPJXLabelSelection *selection) {
  Guard guard(m_lock);
  if (m_lastLabelSelection == selection) m_lastLabelSelection = nullptr;
}

// The remembered query result holds one entry per layer, in layer order, so any change in the list
// of layers makes it useless. Marking it invalid is enough, as the next QueryLabelsUpdate rebuilds
// it.
void CPJXFile::LayersChanged() {
  if (m_lastLabelSelection) m_lastLabelSelection->m_valid = false;
}

// ---------------------------------------------------------------------------------------------
// Accessors.

double CPJXFile::LabelHeight(uint16_t layer, uint16_t label) const { return LabelAt(layer, label).height; }
double CPJXFile::LabelRotation(uint16_t layer, uint16_t label) const { return LabelAt(layer, label).rotation; }
const WCHAR *CPJXFile::LabelText(uint16_t layer, uint16_t label) const { return LabelAt(layer, label).text; }
const geo_nee &CPJXFile::LabelNEZ(uint16_t layer, uint16_t label) const { return LabelAt(layer, label).position; }
uint16_t CPJXFile::LabelFlags(uint16_t layer, uint16_t label) const { return LabelAt(layer, label).flags; }
// The pointer leads into the layer's label storage, so use it before any label is added or purged
// there.
geo_clip *CPJXFile::LabelClip(uint16_t layer, uint16_t label) { return &LabelAt(layer, label).clip; }
void CPJXFile::SetLabelInView(uint16_t layer, uint16_t label, int on) {
  LabelAt(layer, label).clip.inView = on ? 1 : 0;
}
// Only the value 1 counts as in view. A new label starts at 255 and therefore reads as 0 until
// SetLabelInView is called.
int CPJXFile::LabelInView(uint16_t layer, uint16_t label) const {
  return LabelAt(layer, label).clip.inView == 1 ? 1 : 0;
}
// The flag has to go with the index, because LabelColor ignores colorIdx while the flag is clear.
void CPJXFile::LabelSetColorIdx(uint16_t layer, uint16_t label, uint8_t colorIdx) {
  pjxfile_Label &l = LabelAt(layer, label);
  l.colorIdx = colorIdx;
  l.flags |= pjxfile_LabelColorSet;
}
uint8_t CPJXFile::LabelColorIdx(uint16_t layer, uint16_t label) const { return LabelAt(layer, label).colorIdx; }
bool CPJXFile::LabelIsColorSet(uint16_t layer, uint16_t label) const {
  return (LabelAt(layer, label).flags & pjxfile_LabelColorSet) != 0;
}
// The stored colorIdx stays as it was; only the flag goes, and the label takes its layer's colour
// again.
void CPJXFile::LabelClearColor(uint16_t layer, uint16_t label) {
  LabelAt(layer, label).flags &= static_cast<uint16_t>(~pjxfile_LabelColorSet);
}
COLORREF CPJXFile::LabelColor(uint16_t layer, uint16_t label) const {
  const pjxfile_Label &l = LabelAt(layer, label);
  return (l.flags & pjxfile_LabelColorSet) ? m_palette[l.colorIdx] : LayerColor(layer);
}
uint16_t CPJXFile::LabelSegmentCount(uint16_t layer, uint16_t label) const {
  return static_cast<uint16_t>(LabelAt(layer, label).strokes.size());
}
const textlabel_Segment *CPJXFile::LabelSegments(uint16_t layer, uint16_t label) const {
  const std::vector<textlabel_Segment> &s = LabelAt(layer, label).strokes;
  return s.empty() ? nullptr : s.data();
}
// An index past the last stroke throws std::out_of_range, as do the two accessors that follow.
double CPJXFile::LabelSegmentX(uint16_t layer, uint16_t label, uint16_t i) const {
  return LabelAt(layer, label).strokes.at(i).x;
}
double CPJXFile::LabelSegmentY(uint16_t layer, uint16_t label, uint16_t i) const {
  return LabelAt(layer, label).strokes.at(i).y;
}
short CPJXFile::LabelSegmentType(uint16_t layer, uint16_t label, uint16_t i) const {
  return LabelAt(layer, label).strokes.at(i).type;
}

// Labels marked deleted are counted too, since they keep their slots until a purge.
uint16_t CPJXFile::NumberOfLabels(uint16_t layer) const {
  if (layer == pjxfile_AllLayers) {
    size_t total = 0;
    for (const auto &l : m_layers) total += l->labels.size();
    return static_cast<uint16_t>(total);
  }
  return LayerExists(layer) ? static_cast<uint16_t>(LayerAt(layer).labels.size()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Adding, deleting, purging, selecting.

void CPJXFile::EnsureLabelIndex(pjxfile_Layer &layer) {
  if (!layer.labelIndex) layer.labelIndex = std::make_unique<CGeoQuadTree>(64, LabelPosition, &layer, nullptr);
}

// Returns the new label's index, or pjxfile_None when the layer does not exist or is full. The
// strokes are worked out once here from the shortened text, so they match what is stored. Callers
// in this class already hold the lock, so it must be one that a thread can take again.
uint16_t CPJXFile::AddLabel(const WCHAR *text, uint16_t layer, const geo_nee &position, double height,
                            double rotation, uint16_t flags, uint8_t colorIdx) {
  Guard guard(m_lock);
  if (!LayerExists(layer) || LayerAt(layer).labels.size() >= kMaxLabels) return pjxfile_None;
  pjxfile_Layer &l = LayerAt(layer);
  pjxfile_Label label;
  // A null text becomes an empty label rather than an error.
  label.text = CString(platform::TruncateUnits(text ? std::u16string_view(text) : std::u16string_view(), 64));
  const CTextLabelSegments strokes(label.text, position, height, rotation);
  label.strokes.assign(strokes.Segments(), strokes.Segments() + strokes.SegmentCount());
  label.rotation = static_cast<float>(rotation);
  label.height = static_cast<float>(height);
  label.position = position;
  label.clip.inView = 255;
  label.flags = flags;
  label.colorIdx = colorIdx;
  l.labels.push_back(std::move(label));
  // The label must already be in the vector when the tree is told of its index, since the tree
  // looks up the position through the layer.
  const uint32_t index = static_cast<uint32_t>(l.labels.size() - 1);
  EnsureLabelIndex(l);
  l.labelIndex->AddPoints(index, 1);
  m_modified = 1;
  return static_cast<uint16_t>(index);
}

void CPJXFile::DeleteLabel(uint16_t layer, uint16_t label) {
  Guard guard(m_lock);
  if (!LayerExists(layer) || label >= LayerAt(layer).labels.size()) return;
  // Only a mark is set, so the indices of the other labels, the selection sets and the tree all
  // stay correct until PurgeDeletedLabels.
  LayerAt(layer).labels[label].flags |= pjxfile_LabelDeleted;
  m_modified = 1;
}

void CPJXFile::DeleteLabels(uint16_t layer, bool purge) {
  Guard guard(m_lock);
  if (layer == pjxfile_AllLayers) {
    // The call for each layer takes the lock again and handles that layer alone.
    for (uint16_t i = 0; i < NumberOfLayers(); ++i) DeleteLabels(i, purge);
    return;
  }
  if (!LayerExists(layer)) return;
  pjxfile_Layer &l = LayerAt(layer);
  if (purge) {
    l.labels.clear();
    // The tree would refer to labels that are gone. AddLabel makes a new one when the next label
    // arrives.
    l.labelIndex.reset();
    ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RenumberLabels(layer, {}); });
  } else {
    for (pjxfile_Label &label : l.labels) label.flags |= pjxfile_LabelDeleted;
  }
  m_modified = 1;
}

// The selection keeps layers and label indices in two parallel arrays, so entry i of both names
// one label. Pairs that no longer fit the project are passed over.
void CPJXFile::DeleteSelectedLabels() {
  Guard guard(m_lock);
  for (INT_PTR i = 0; i < m_selection.m_labelLayers.GetSize(); ++i) {
    const uint16_t layer = m_selection.m_labelLayers[i];
    const uint16_t label = m_selection.m_labelIndices[i];
    if (!LayerExists(layer) || label >= LayerAt(layer).labels.size()) continue;
    uint16_t &flags = LayerAt(layer).labels[label].flags;
    flags = static_cast<uint16_t>((flags & ~pjxfile_LabelSelected) | pjxfile_LabelDeleted);
  }
  // Cleared only after the loop, because the loop walks these same arrays.
  m_selection.clearlabels(pjxfile_AllLayers);
  m_modified = 1;
}

// Closes the gaps left by deleted labels while keeping the order, then passes the old-to-new index
// map to the selection sets. With labels A, B (deleted) and C, the map becomes 0, pjxfile_None, 1,
// C moves to slot 1 and two labels remain. Label indices held by a caller are stale afterwards.
void CPJXFile::PurgeDeletedLabels() {
  Guard guard(m_lock);
  for (uint16_t layer = 0; layer < NumberOfLayers(); ++layer) {
    pjxfile_Layer &l = LayerAt(layer);
    std::vector<uint16_t> map(l.labels.size(), pjxfile_None);
    size_t kept = 0;
    for (size_t i = 0; i < l.labels.size(); ++i) {
      if (l.labels[i].flags & pjxfile_LabelDeleted) continue;
      map[i] = static_cast<uint16_t>(kept);
      // The test avoids moving a label onto itself, which could empty its text or strokes.
      if (kept != i) l.labels[kept] = std::move(l.labels[i]);
      ++kept;
    }
    l.labels.resize(kept);
    if (kept != map.size()) ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RenumberLabels(layer, map); });
    // Tree entries are label indices, so after a shift the tree has to be built again from index
    // 0.
    l.labelIndex = std::make_unique<CGeoQuadTree>(64, LabelPosition, &l, nullptr);
    if (kept) l.labelIndex->AddPoints(0, static_cast<uint32_t>(kept));
  }
  m_modified = 1;
}

void CPJXFile::SelectLabel(uint16_t layer, uint16_t label) {
  if (!LayerExists(layer) || label >= LayerAt(layer).labels.size()) return;
  uint16_t &flags = LayerAt(layer).labels[label].flags;
  // The flag keeps the selection free of duplicates: a second call for the same label adds
  // nothing.
  if (flags & pjxfile_LabelSelected) return;
  flags |= pjxfile_LabelSelected;
  m_selection.AddLabel(layer, label);
}

// ---------------------------------------------------------------------------------------------
// Copying and moving.

uint16_t CPJXFile::LayerByName(const WCHAR *name, uint8_t colorIdx, const WCHAR *nextPointName) {
  const uint16_t found = NamedLayerIndex(name);
  return found != pjxfile_None ? found : CreateNewLayer(name, colorIdx, nextPointName, nullptr);
}

int CPJXFile::CopyLIXLabels(CPJXLineworkSource &file, CProgressCtrl *progress) {
  Guard guard(m_lock);
  const uint16_t total = file.TotalNumberOfLabels();
  uint32_t done = 0;
  for (uint16_t i = 0; i < file.NumberOfLayers(); ++i) {
    // Skipping layers without labels keeps the copy from creating empty layers in the project.
    if (!file.NumberOfLabels(i)) continue;
    const uint16_t layer = LayerByName(file.LayerName(i), file.LayerColorIdx(i), nullptr);
    for (uint16_t k = 0; k < file.NumberOfLabels(i); ++k) {
      if (file.LabelFlags(i, k) & pjxfile_LabelDeleted) continue;
      // Of the source's flags only the colour one is carried over, so selection and other marks
      // stay behind.
      const uint16_t flags = file.LabelIsColorSet(i, k) ? pjxfile_LabelColorSet : 0;
      AddLabel(file.LabelText(i, k), layer, file.LabelNEZ(i, k), file.LabelHeight(i, k), file.LabelRotation(i, k),
               flags, file.LabelColorIdx(i, k));
      ReportProgress(progress, done, total);
      ++done;
    }
  }
  m_modified = 1;
  return 1;
}

int CPJXFile::CopyLabels(CPJXFile &other, CProgressCtrl *progress) {
  Guard guard(m_lock);
  const uint16_t total = other.NumberOfLabels(pjxfile_AllLayers);
  uint32_t done = 0;
  // The source's layers and labels as they were when the copy began (the source may be this
  // project).
  const uint16_t layers = other.NumberOfLayers();
  for (uint16_t i = 0; i < layers; ++i) {
    // The count is fixed before the loop. If the source is this project, AddLabel appends to the
    // same vector, and a live count would never be reached.
    const size_t count = other.LayerAt(i).labels.size();
    if (!count) continue;
    const uint16_t layer = LayerByName(other.LayerAt(i).name, other.LayerAt(i).colorIdx, nullptr);
    for (size_t k = 0; k < count; ++k) {
      pjxfile_Label &from = other.LayerAt(i).labels[k];
      if (from.flags & pjxfile_LabelDeleted) continue;
      // A copy must not carry the selected flag, because SelectLabel would then take it as already
      // selected and never enter it in the selection.
      from.flags &= static_cast<uint16_t>(~pjxfile_LabelSelected);
      // Copied by value, as AddLabel may reallocate the vector that "from" points into when both
      // projects are the same.
      const pjxfile_Label label = from;
      AddLabel(label.text, layer, label.position, label.height, label.rotation, label.flags, label.colorIdx);
      ReportProgress(progress, done, total);
      ++done;
    }
  }
  m_modified = 1;
  return 1;
}

int CPJXFile::CopySelectedLabels(CPJXFile &other, CProgressCtrl *) {
  Guard guard(m_lock);
  const CPJXSelectionSet members = other.m_selection;
  for (INT_PTR i = 0; i < members.m_labelLayers.GetSize(); ++i) {
    const uint16_t l = members.m_labelLayers[i];
    const uint16_t k = members.m_labelIndices[i];
    if (!other.LayerExists(l) || k >= other.LayerAt(l).labels.size()) continue;
    // Looked up for each label, since neighbouring entries of the selection may lie on different
    // layers.
    const uint16_t layer = LayerByName(other.LayerAt(l).name, other.LayerAt(l).colorIdx, nullptr);
    pjxfile_Label &from = other.LayerAt(l).labels[k];
    from.flags &= static_cast<uint16_t>(~pjxfile_LabelSelected);
    const pjxfile_Label label = from;
    AddLabel(label.text, layer, label.position, label.height, label.rotation, label.flags, label.colorIdx);
  }
  m_modified = 1;
  return 1;
}

// Each label is added to the target and its original marked deleted, and one purge at the end
// removes the originals. Purging inside the loop would shift the indices still waiting in the
// selection. The purge covers all layers, so labels deleted earlier disappear as well.
void CPJXFile::ChangeLayerSelectedLabels(uint16_t target, CProgressCtrl *) {
  Guard guard(m_lock);
  if (!LayerExists(target)) return;
  for (INT_PTR i = 0; i < m_selection.m_labelLayers.GetSize(); ++i) {
    const uint16_t layer = m_selection.m_labelLayers[i];
    const uint16_t k = m_selection.m_labelIndices[i];
    if (layer == target || !LayerExists(layer) || k >= LayerAt(layer).labels.size()) continue;
    pjxfile_Label &from = LayerAt(layer).labels[k];
    from.flags &= static_cast<uint16_t>(~pjxfile_LabelSelected);
    const pjxfile_Label label = from;
    // The original is marked only once its copy exists, so a full target layer leaves the label
    // where it was.
    if (AddLabel(label.text, target, label.position, label.height, label.rotation, label.flags, label.colorIdx) !=
        pjxfile_None)
      LayerAt(layer).labels[k].flags |= pjxfile_LabelDeleted;
  }
  PurgeDeletedLabels();
  m_selection.clearlabels(pjxfile_AllLayers);
  m_modified = 1;
}

// ---------------------------------------------------------------------------------------------
// The query.

void CPJXFile::QueryLabelsUpdate(const yaqt::CRect &rect, CPJXLabelSelection *selection, bool force) {
  if (!selection) return;
  // A selection the project does not remember, or one out of date, starts anew with one
  // per-layer selection a layer.
  if (m_lastLabelSelection != selection || !selection->IsValid()) {
    selection->Reset();
    for (size_t i = 0; i < m_layers.size(); ++i) selection->m_layers.push_back(new CGeoQuadTreeSelection);
    // The selection being replaced loses its link, so its destructor will not call back to a
    // project that no longer remembers it.
    if (m_lastLabelSelection && m_lastLabelSelection != selection) m_lastLabelSelection->m_project = nullptr;
    m_lastLabelSelection = selection;
    selection->m_project = this;
    selection->m_valid = true;
    // The new per-layer selections hold no results yet, so each one has to be searched.
    force = true;
  }
  // A position takes north first and then east, hence bottom with left and top with right.
  const geo_nee southWest{rect.bottom, rect.left, 0}, northEast{rect.top, rect.right, 0};
  for (size_t j = 0; j < selection->m_layers.size() && j < m_layers.size(); ++j) {
    CGeoQuadTreeSelection *layerSelection = selection->m_layers[j];
    // Without force, a layer whose result still reports valid keeps it and is not searched again.
    if (!force && layerSelection->IsValid()) continue;
    // A layer that has never had a label has no tree, and its selection is left as it is.
    if (m_layers[j]->labelIndex) m_layers[j]->labelIndex->FindAll(southWest, northEast, nullptr, nullptr, layerSelection);
  }
}
