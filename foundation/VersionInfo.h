// The version record of the host's executable: four version numbers, six version texts and
// a one-line version string, for the host's about and diagnostic displays. Executables here
// carry no version resource: the record is read from the one the host registers with
// platform::RegisterVersionResource.
#pragma once

#include <optional>

#include "platform/CString.h"
#include "platform/VersionResource.h"
#include "platform/WinTypes.h"

class VersionInfo {
public:
  // Version 1.0.0.1 and empty texts.
  VersionInfo() = default;

  // Fills the record from the registered version record (its product version, its first
  // translation and the texts of that translation). The module handle is not used: the
  // record always describes the host's executable. False, with the record unchanged, when
  // no version record is registered.
  bool InitVersionInfo(HINSTANCE module);

  int32_t GetMajorVersion() const { return m_major; }
  int32_t GetMinorVersion() const { return m_minor; }
  int32_t GetSchemaVersion() const { return m_schema; }
  int32_t GetBuild() const { return m_build; }
  CString GetProductName() const { return m_productName; }
  CString GetInternalName() const { return m_internalName; }
  CString GetCopyright() const { return m_copyright; }
  CString GetProductVersion() const { return m_productVersion; }
  CString GetFileDescription() const { return m_fileDescription; }
  CString GetComment() const { return m_comment; }
  // "<product name> MM.mm.ss.bb", for example "Host 12.02.00.01".
  CString GetVersionString() const;

private:
  int32_t m_major = 1;
  int32_t m_minor = 0;
  int32_t m_schema = 0;
  int32_t m_build = 1;
  CString m_productName;
  CString m_internalName;
  CString m_copyright;
  CString m_productVersion;
  CString m_fileDescription;
  CString m_comment;
  // The version record the texts were read from.
  std::optional<platform::VersionResource> m_resource;
  // Language and code page of the first translation, "%04x%04x".
  CString m_translation;
};
