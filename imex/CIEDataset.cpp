/*
 * Counts a dataset's contents: objects one by one through two filters, then lines and surfaces as
 * whole lists.
 */
#include "imex/CIEDataset.h"

CIEDataset::~CIEDataset() = default;

int CIEDataset::GetNumberOfElements(int objectType, int state, bool withCompositeLines, bool withSurfaces) const {
  int n = 0;
  for (int i = 0; i < m_objects.Size(); ++i) {
    const CIEObject *o = m_objects.At(i);
    if (objectType != -1 && o->GetObjectType() != objectType) continue;
    if (state == eIEStateValid && !o->IsValid()) continue;
    ++n;
  }
  // Neither filter applies here, so invalid lines count too.
  if (withCompositeLines) n += m_lines.Size();
  if (withSurfaces) n += m_surfaces.Size();
  return n;
}
