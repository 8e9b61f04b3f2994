// Temporary: the conversion of alignments converts nothing until its implementation lands.
#include "designimport/CSOProvider.h"

// These members do no conversion work and only answer their callers: the import steps return fixed
// or passed-through codes, and counters taken by reference keep the caller's values.
int CSOProvider::ImportAlignments(CIEAlignmentPartsDictionary *) { return -1; }
int CSOProvider::ImportHorizontalAlignments(CIEAlignmentPartsDictionary *, int &) { return -1; }
int CSOProvider::ImportVerticalAlignments(CIEAlignmentPartsDictionary *, int &) { return -1; }
int CSOProvider::ImportCrossSectionSets(CIEAlignmentPartsDictionary *, int &) { return -1; }
// The incoming status comes back unchanged, so 4 in gives 4 out, even for a null alignment.
int CSOProvider::ImportHorizontalElements(CIEHorizontalAlignment *, int result) { return result; }
void CSOProvider::AddHorizontalElement(CIESegment *, bool) {}
bool CSOProvider::SpiralStartAzimuth(const CIEPosition2D &, const CIEPosition2D &, double, double, double,
                                     double &azimuth) {
  // Written despite the false return, so the caller's variable never stays uninitialised.
  azimuth = 0;
  return false;
}
// Tests only the pointer: an alignment without elements still yields 17.
int CSOProvider::ImportVerticalElements(CIEVerticalAlignment *alignment) { return alignment ? 17 : -1; }
void CSOProvider::AddVerticalElement(CIELongSection *) {}
void CSOProvider::AddVerticalElement(CIEVerticalElement *) {}
void CSOProvider::ImportCrossSectionSet(CIECrossSectionSet *) {}
