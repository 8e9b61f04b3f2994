// The data files' copies from a project, through the adapters.
#include "datafiles/CPJXFileAdapters.h"

// The adapter is a local object that lives just for this call. The cast names the overload taking
// a CLIXProjectSource, which does the copying.
void CLIXFile::CopyEmptyLayers(const CPJXFile &project) {
  CLIXProjectAdapter source(project);
  CopyEmptyLayers(static_cast<CLIXProjectSource &>(source));
}

int CLIXFile::CopySelectedPLines(const CPJXFile &project, CProgressCtrl *progress) {
  CLIXProjectAdapter source(project);
  return CopySelectedPLines(static_cast<CLIXProjectSource &>(source), progress);
}

// Here source is a layer index, not the project; target and source are passed on unchanged,
// special values included.
int CLIXFile::CopyPJXPLines(const CPJXFile &project, CProgressCtrl *progress, uint16_t target, uint16_t source) {
  CLIXProjectAdapter adapter(project);
  return CopyPJXPLines(static_cast<CLIXProjectSource &>(adapter), progress, target, source);
}

int CLIXFile::CopySelectedLabels(const CPJXFile &project, CProgressCtrl *progress) {
  CLIXProjectAdapter source(project);
  return CopySelectedLabels(static_cast<CLIXProjectSource &>(source), progress);
}

int CLIXFile::CopyPJXLabels(const CPJXFile &project, CProgressCtrl *progress, uint16_t target, uint16_t source) {
  CLIXProjectAdapter adapter(project);
  return CopyPJXLabels(static_cast<CLIXProjectSource &>(adapter), progress, target, source);
}

// The point file has its own project interface and adapter, but the pattern is the same: wrap,
// then call the overload for the interface.
void CPointFile::CopyEmptyLayers(const CPJXFile &project) {
  CPointFileProjectAdapter source(project);
  CopyEmptyLayers(static_cast<CPointFileProject &>(source));
}

int CPointFile::CopySelectedPoints(const CPJXFile &project, CProgressCtrl *progress) {
  CPointFileProjectAdapter source(project);
  return CopySelectedPoints(static_cast<CPointFileProject &>(source), progress);
}

// The includeDeleted choice is handed on as given; nothing is filtered at this level. The result
// is that of the inner overload.
int CPointFile::CopyPJXPoints(const CPJXFile &project, CProgressCtrl *progress, uint16_t source, int includeDeleted) {
  CPointFileProjectAdapter adapter(project);
  return CopyPJXPoints(static_cast<CPointFileProject &>(adapter), progress, source, includeDeleted);
}
