// Layers of the project: queries, edits, creation, lookup by name and deletion.
#include <algorithm>
#include <iterator>

#include "platform/TextCodec.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"

namespace {

// The first 64 units of the text (a surrogate pair is not split) into a 65-unit field.
void CopyField(WCHAR (&field)[65], std::u16string_view text) {
  platform::WideCopyTruncate(field, std::size(field), text);
}

// Building a string view from a null pointer is undefined, so null is turned into an empty view.
std::u16string_view View(const WCHAR *text) { return text ? std::u16string_view(text) : std::u16string_view(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Queries.

const WCHAR *CPJXFile::LayerName(uint16_t layer) const { return LayerExists(layer) ? LayerAt(layer).name : nullptr; }
uint16_t CPJXFile::LayerState(uint16_t layer) const { return LayerExists(layer) ? LayerAt(layer).state : 0; }
uint8_t CPJXFile::LayerColorIdx(uint16_t layer) const { return LayerExists(layer) ? LayerAt(layer).colorIdx : 0; }
// The layer stores only a palette index, so a change in the palette shows at once in its layers.
COLORREF CPJXFile::LayerColor(uint16_t layer) const {
  return LayerExists(layer) ? m_palette[LayerAt(layer).colorIdx] : 0;
}
double CPJXFile::LayerAvoidanceProximity(uint16_t layer) const {
  return LayerExists(layer) ? LayerAt(layer).avoidanceProximity : 0;
}
// LayerState gives 0 for a layer that does not exist, so this and the two avoidance queries answer
// 0 for it without a check of their own.
int CPJXFile::LayerIsVisible(uint16_t layer) const { return (LayerState(layer) & pjxfile_LayerVisible) ? 1 : 0; }
int CPJXFile::LayerForAvoidance(uint16_t layer) const { return (LayerState(layer) & pjxfile_LayerAvoidance) ? 1 : 0; }
int CPJXFile::LayerFor3DAvoidance(uint16_t layer) const {
  return (LayerState(layer) & pjxfile_LayerAvoidance3D) ? 1 : 0;
}
double CPJXFile::TotalDrilledDepth(uint16_t layer) const { return LayerExists(layer) ? LayerAt(layer).drilledDepth : 0; }
const WCHAR *CPJXFile::LastPtName(uint16_t layer) const {
  return LayerExists(layer) ? LayerAt(layer).lastPtName.GetString() : u"";
}
const WCHAR *CPJXFile::NextPtName(uint16_t layer) const {
  return LayerExists(layer) ? LayerAt(layer).nextPtName.GetString() : u"";
}
const WCHAR *CPJXFile::LastPtDescriptor(uint16_t layer) const {
  return LayerExists(layer) ? LayerAt(layer).lastPtDescriptor : u"";
}

uint16_t CPJXFile::NumberOfVisibleLayers() const {
  return static_cast<uint16_t>(std::count_if(m_layers.begin(), m_layers.end(), [](const auto &l) {
    return (l->state & pjxfile_LayerVisible) != 0;
  }));
}

uint16_t CPJXFile::GetSymbol(uint16_t layer) const { return LayerAt(layer).symbol[7]; }

// The result is the masked bit, not 1: in a new layer's symbol, row 8 with bit 7 gives 0x0380 &
// 0x80 = 128. Test it against zero. A row outside 0 to 15 gives 0.
int CPJXFile::SymbolPixel(uint16_t layer, int row, int bit) const {
  if (row < 0 || row >= 16) return 0;
  // The mask keeps the shift below 32, beyond which it would be undefined; bit 33 is read as bit
  // 1.
  return LayerAt(layer).symbol[row] & (1u << (bit & 31));
}

// ---------------------------------------------------------------------------------------------
// Edits.

void CPJXFile::SetLayerState(uint16_t layer, uint16_t state) {
  if (!LayerExists(layer)) return;
  LayerAt(layer).state = state;
  m_modified = 1;
}

void CPJXFile::SetDefaultLayer(uint16_t layer) {
  m_defaultLayer = layer;
  m_modified = 1;
}

void CPJXFile::SetLayerName(uint16_t layer, const CString &name) {
  Guard guard(m_lock);
  if (!LayerExists(layer)) return;
  CopyField(LayerAt(layer).name, name.view());
  // What the lookup remembers was learned from the old names, so it has to start afresh after a
  // rename.
  m_layerByName.Forget();
  m_modified = 1;
}

void CPJXFile::SetLayerColor(uint16_t layer, uint8_t colorIdx) {
  Guard guard(m_lock);
  if (!LayerExists(layer)) return;
  LayerAt(layer).colorIdx = colorIdx;
  m_modified = 1;
}

void CPJXFile::SetNextPtName(uint16_t layer, const WCHAR *name) {
  Guard guard(m_lock);
  if (!LayerExists(layer)) return;
  LayerAt(layer).nextPtName = name;
  m_modified = 1;
}

void CPJXFile::SetPtDescriptor(uint16_t layer, const CString &text) {
  Guard guard(m_lock);
  if (!LayerExists(layer)) return;
  CopyField(LayerAt(layer).lastPtDescriptor, text.view());
  m_modified = 1;
}

void CPJXFile::SetLayerAvoidanceProximity(uint16_t layer, double value) {
  Guard guard(m_lock);
  if (!LayerExists(layer)) return;
  LayerAt(layer).avoidanceProximity = value;
  m_modified = 1;
}

// Both avoidance bits are cleared and then set again, leaving the rest of the state alone. The 3D
// bit is set only along with the plain one: avoid 0 with avoid3D 1 clears both.
void CPJXFile::SetLayerForAvoidance(uint16_t layer, int avoid, int avoid3D) {
  Guard guard(m_lock);
  if (!LayerExists(layer)) return;
  uint16_t &state = LayerAt(layer).state;
  state = static_cast<uint16_t>(state & ~(pjxfile_LayerAvoidance | pjxfile_LayerAvoidance3D));
  if (avoid) state |= pjxfile_LayerAvoidance;
  if (avoid && avoid3D) state |= pjxfile_LayerAvoidance3D;
  m_modified = 1;
}

void CPJXFile::SetSymbol(uint16_t layer, const uint16_t *rows) {
  Guard guard(m_lock);
  if (!LayerExists(layer) || !rows) return;
  // The caller must supply sixteen rows, as the length cannot be checked here.
  std::copy(rows, rows + 16, LayerAt(layer).symbol);
  m_modified = 1;
}

// ---------------------------------------------------------------------------------------------
// Creation, lookup, deletion.

uint16_t CPJXFile::NamedLayerIndex(const WCHAR *name) {
  Guard guard(m_lock);
  const int found = m_layerByName.Find(platform::TruncateUnits(View(name), 64), m_layers.size(),
                                       [&](int i) { return View(m_layers[static_cast<size_t>(i)]->name); });
  return found < 0 ? pjxfile_None : static_cast<uint16_t>(found);
}

// When the name is taken, index receives the first layer that has it. When it is free, index
// receives the number of layers, which is the index CreateNewLayer would give the next one.
bool CPJXFile::IsLayerNameUnique(CString name, uint16_t &index) const {
  for (size_t i = 0; i < m_layers.size(); ++i) {
    if (name.view() == View(m_layers[i]->name)) {
      index = static_cast<uint16_t>(i);
      return false;
    }
  }
  index = NumberOfLayers();
  return true;
}

uint16_t CPJXFile::CreateNewLayer(const CString &name, uint8_t colorIdx, const WCHAR *nextPointName,
                                  const WCHAR *descriptor) {
  Guard guard(m_lock);
  // Callers must expect pjxfile_None here; the layer copies below stop at it, and LayerByName
  // passes it on.
  if (m_layers.size() >= pjxfile_MaxLayers) return pjxfile_None;
  auto layer = std::make_unique<pjxfile_Layer>();
  CopyField(layer->name, name.view());
  // This is the starting name for a layer given none. The flag for a given name is set only when
  // the caller passes text that is neither null nor empty.
  layer->nextPtName = u"1";
  layer->colorIdx = colorIdx;
  layer->state = pjxfile_LayerVisible;
  // 0x0380 has bits 7, 8 and 9 set, so the three rows together draw a block of three by three
  // pixels.
  layer->symbol[7] = layer->symbol[8] = layer->symbol[9] = 0x0380;
  layer->owner = this;
  if (nextPointName && *nextPointName) {
    layer->nextPtName = nextPointName;
    layer->state |= pjxfile_LayerNextNameGiven;
  }
  if (descriptor) CopyField(layer->lastPtDescriptor, View(descriptor));
  // A remembered label query has one entry fewer than the layers from now on and must be rebuilt.
  LayersChanged();
  m_layers.push_back(std::move(layer));
  m_modified = 1;
  return static_cast<uint16_t>(m_layers.size() - 1);
}

// Every layer above the deleted one moves down by one, so whatever stores a layer index is
// corrected here. Anything new that keeps layer indices needs the same treatment in this method.
void CPJXFile::DeleteLayer(uint16_t layer) {
  if (!LayerExists(layer)) return;
  // The selection is cleared while the index still names this layer; after the erase it would name
  // the next one.
  ClearSelection(layer, pjxfile_CurrentSelection);
  Guard guard(m_lock);
  // Read before the erase, because items shown with their layer need it further down.
  const bool wasVisible = (LayerAt(layer).state & pjxfile_LayerVisible) != 0;
  m_layers.erase(m_layers.begin() + layer);
  // The remembered lookups hold indices from before the shift.
  m_layerByName.Forget();
  LayersChanged();
  if (layer == m_defaultLayer) m_defaultLayer = 0;
  // The other sets lose the layer's members; members of higher layers move down with them.
  ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RemoveLayer(layer); });
  RebuildSortedPointList(1);
  m_edgeIndex->DeleteLayer(layer);
  m_edgeIndex->UpdateLayerIndex(layer);
  // Surfaces, patterns and regions on the layer lose it (a state "shown with its layer"
  // becomes shown or hidden as the layer was); those on higher layers move down with them.
  auto follow = [&](uint16_t &itemLayer, uint16_t &state) {
    if (itemLayer == layer) {
      itemLayer = pjxfile_None;
      if (state == pjxfile_StateShownWithLayer) state = wasVisible ? pjxfile_StateShown : pjxfile_StateHidden;
    }
    // After deleting layer 2, an item on layer 5 goes to 4 and one on layer 1 stays. The test for
    // pjxfile_None is needed because that value compares higher than a real index and would be
    // decremented into a false layer.
    if (itemLayer != pjxfile_None && itemLayer > layer) --itemLayer;
  };
  for (CPJXSurface *record : m_surfaces) follow(record->m_layer, record->m_state);
  for (CPJXHolePattern &pattern : m_patterns) follow(pattern.m_layer, pattern.m_state);
  for (CPJXRegion &region : m_regions) follow(region.Layer, region.State);
  m_modified = 1;
}

// Only the layers' descriptions come across, without their points. A layer whose name the project
// already has is left untouched.
void CPJXFile::CopyEmptyLayers(CPJXPointFileSource &file) {
  Guard guard(m_lock);
  for (uint16_t i = 0; i < file.NumberOfLayers(); ++i) {
    const WCHAR *name = file.LayerName(i);
    if (NamedLayerIndex(name) != pjxfile_None) continue;
    // A point file without automatic numbering gives no next name (the layer starts at "1").
    const int next = file.NextPtNumber(i);
    CString nextName;
    // Otherwise the string stays empty, which CreateNewLayer treats as no name given.
    if (next != 0x7FFFFFFF) nextName.Format(u"%d", next);
    const uint16_t created = CreateNewLayer(name, file.LayerColorIdx(i), nextName, file.LastPtDescriptor(i));
    if (created == pjxfile_None) break; // the project holds all the layers it can
    // CreateNewLayer has already put in the default symbol, so the source's own one is written
    // over it afterwards.
    file.GetSymbol(i, LayerAt(created).symbol);
  }
  m_modified = 1;
}

// Takes over name, colour, next point name, descriptor and symbol. State bits such as avoidance
// are not passed on, so each new layer starts out visible.
void CPJXFile::CopyEmptyLayers(CPJXFile &other) {
  Guard guard(m_lock);
  for (uint16_t i = 0; i < other.NumberOfLayers(); ++i) {
    const pjxfile_Layer &from = other.LayerAt(i);
    if (NamedLayerIndex(from.name) != pjxfile_None) continue;
    const uint16_t created = CreateNewLayer(from.name, from.colorIdx, from.nextPtName, from.lastPtDescriptor);
    if (created == pjxfile_None) break; // the project holds all the layers it can
    std::copy(std::begin(from.symbol), std::end(from.symbol), LayerAt(created).symbol);
  }
  m_modified = 1;
}
