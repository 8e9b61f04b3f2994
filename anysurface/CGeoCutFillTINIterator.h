// Evaluates a cut/fill TIN: everything the TIN iterator does, and the separation at a plan
// position, which is known only where the triangle under the position has all three vertices
// in use. The cut/fill TIN must outlive the attachment; one thread uses an iterator at a time.
#pragma once

#include "surfaces/CGeoTINIterator.h"

class CGeoCutFillTIN;

class CGeoCutFillTINIterator : public CGeoTINIterator {
public:
  CGeoCutFillTINIterator() = default;
  CGeoCutFillTINIterator(const CGeoCutFillTINIterator &other) = default;
  CGeoCutFillTINIterator &operator=(const CGeoCutFillTINIterator &other) = default;
  ~CGeoCutFillTINIterator() override;

  // Attaches the cut/fill TIN (or none), for this iterator and for the TIN iterator.
  void SetTIN(CGeoCutFillTIN *tin);
  CGeoCutFillTIN *GetCutFillTIN() const { return m_cutFill; }

  // The separation (existing - design) under the point; geo_null off the TIN, for a point
  // without a known elevation, or when a vertex of the triangle under it is not in use.
  double Separation(CGeoPoint &point);

private:
  CGeoCutFillTIN *m_cutFill = nullptr;
};
