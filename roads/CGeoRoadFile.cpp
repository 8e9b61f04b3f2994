// The road file: not readable or writable yet.
#include "foundation/CriticalSectionWrapper.h"
#include "foundation/SetError.h"
#include "roads/CGeoRoad.h"

using vrx_util::AutoCriticalSection;

int georoad_GetInternalName(const WCHAR *, WCHAR *, WCHAR *) { return 0; }

int CGeoRoad::Read(const WCHAR *, georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  SetError(error, georoad_BadFile);
  return 0;
}

int CGeoRoad::Write(const WCHAR *, georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  SetError(error, georoad_CannotCreate);
  return 0;
}
