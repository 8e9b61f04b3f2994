/*
 * Finds layers by name and keeps alignment parts in one owned list per part type. Adding and
 * reading go through the same type check, so a type number out of range never indexes the array of
 * lists.
 */
#include "imex/CIEDictionaries.h"

CIELayer::~CIELayer() = default;
CIEDrawDictionary::~CIEDrawDictionary() = default;
CIEDataDictionary::~CIEDataDictionary() = default;
CIELocalization::~CIELocalization() = default;
CIEAlignmentPartsDictionary::~CIEAlignmentPartsDictionary() = default;

const CIEDrawProperties *CIELayer::GetDrawProperties(int kind) const {
  if (kind == eIEDrawLine) return m_line.get();
  if (kind == eIEDrawPoint) return m_point.get();
  return nullptr;
}

CIELayer *CIEDrawDictionary::FindLayer(const CVrxStringT &name) const {
  // Scans from the front, so of two layers with the same name the later one is reachable only by
  // index.
  for (int i = 0; i < m_layers.Size(); ++i)
    if (m_layers.At(i)->GetName() == name) return m_layers.At(i);
  return nullptr;
}

namespace {
bool IsPartType(int type) { return type >= 0 && type < kIEPartTypeCount; }
} // namespace

CIEAlignmentPart *CIEAlignmentPartsDictionary::AddAlignmentPart(std::unique_ptr<CIEAlignmentPart> part) {
  // A refused part is deleted on return, because this call already owns it.
  if (!part || !IsPartType(part->GetPartType())) return nullptr;
  // Read before the move, after which part may be null.
  int type = part->GetPartType();
  return m_parts[type].Add(std::move(part));
}

int CIEAlignmentPartsDictionary::GetNumberOfElements(int partType) const {
  return IsPartType(partType) ? m_parts[partType].Size() : 0;
}

CIEAlignmentPart *CIEAlignmentPartsDictionary::GetAlignmentPartAt(int partType, int index) const {
  return IsPartType(partType) ? m_parts[partType].At(index) : nullptr;
}

CIEHorizontalAlignment *CIEAlignmentPartsDictionary::GetHorizontalAlignmentAt(int index) const {
  // The cast gives null both for an index outside the list and for a part whose class does not
  // match its type number.
  return dynamic_cast<CIEHorizontalAlignment *>(GetAlignmentPartAt(eIEPartHorizontal, index));
}
CIEVerticalAlignment *CIEAlignmentPartsDictionary::GetVerticalAlignmentAt(int index) const {
  return dynamic_cast<CIEVerticalAlignment *>(GetAlignmentPartAt(eIEPartVertical, index));
}
CIECrossSectionSet *CIEAlignmentPartsDictionary::GetCrossSectionSetAt(int index) const {
  return dynamic_cast<CIECrossSectionSet *>(GetAlignmentPartAt(eIEPartCrossSection, index));
}
