// Checks the fuzz targets share. A failed check ends the run, which libFuzzer reports with the
// input that caused it.
#pragma once

#include <cstdlib>

#include "xmldoc/CXMLBaseFile.h"

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// The document written out flat and formatted loads again, and the flat text loaded and
// written again is the same text.
inline void CheckWritesOutAndLoadsAgain(CXMLBaseFile &doc) {
  const CStringA flat = doc.WriteToStringUtf8(false);
  const CStringA formatted = doc.WriteToStringUtf8(true);
  CXMLBaseFile fromFlat, fromFormatted;
  Check(fromFlat.ReadFromString(CString::FromUtf8(flat.str())));
  Check(fromFlat.WriteToStringUtf8(false).str() == flat.str());
  Check(fromFormatted.ReadFromString(CString::FromUtf8(formatted.str())));
}
