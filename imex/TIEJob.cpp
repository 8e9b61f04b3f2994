/*
 * Defines the job records' destructors and a name lookup that tolerates bad indexes.
 */
#include "imex/TIEJob.h"

TIEJobInfo::~TIEJobInfo() = default;

TIEJobExportList::~TIEJobExportList() = default;

CVrxStringT TIEJobExportList::GetNameAt(int index) const {
  if (index < 0 || index >= GetNumberOfNames()) return {};
  return m_names[static_cast<size_t>(index)];
}
