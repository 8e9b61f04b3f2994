#include "foundation/VersionInfo.h"

#include <utility>

namespace {

// A text of the version record by its key; the empty text when the record has none. (The
// registered record holds the texts of its one translation.)
CString QueryText(const platform::VersionResource &resource, const CString &key) {
  auto it = resource.strings.find(key.str());
  return it == resource.strings.end() ? CString() : CString(it->second);
}

} // namespace

bool VersionInfo::InitVersionInfo(HINSTANCE /*module*/) {
  // The version keys, in the order of the record's texts.
  static const CString kKeys[6] = {u"ProductName",    u"InternalName",    u"LegalCopyright",
                                   u"ProductVersion", u"FileDescription", u"Comment"};

  std::optional<platform::VersionResource> resource = platform::GetVersionResource();
  if (!resource) return false;
  m_resource = std::move(resource);
  const platform::VersionResource &r = *m_resource;

  // The product version, not the file version.
  m_major = HIWORD(r.productVersionMS);
  m_minor = LOWORD(r.productVersionMS);
  m_schema = HIWORD(r.productVersionLS);
  m_build = LOWORD(r.productVersionLS);

  if (r.hasTranslation) {
    m_translation.Format(u"%04x%04x", static_cast<unsigned>(r.language), static_cast<unsigned>(r.codePage));
    CString *texts[6] = {&m_productName, &m_internalName, &m_copyright, &m_productVersion, &m_fileDescription, &m_comment};
    for (int i = 0; i < 6; ++i) *texts[i] = QueryText(r, kKeys[i]);
  }
  return true;
}

CString VersionInfo::GetVersionString() const {
  CString s;
  s.Format(u"%s %02d.%02d.%02d.%02d", m_productName.GetString(), m_major, m_minor, m_schema, m_build);
  return s;
}
