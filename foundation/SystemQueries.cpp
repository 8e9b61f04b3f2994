#include "foundation/SystemQueries.h"

#include "platform/File.h"

CString _tempFilePath() { return CString(platform::GetTempPath()); }
