// The TIN file.
#include "surfaces/CGeoTIN.h"

int CGeoTIN::Read(const WCHAR *, geotin_Error *error, geotin_ProgressCallback, void *) {
  Reset();
  if (error) *error = geotin_ErrorBadFile;
  return 0;
}
