// CXMLSiteFile: the document and the operations of the record pattern.
#include "xmldoc/CXMLSiteFile.h"

#include <type_traits>

using xmldoc::SiteField;
using xmldoc::SiteFieldUse;
using xmldoc::SiteRecordKind;

namespace {

constexpr const WCHAR *kSiteDeclaration = u" version='1.0' encoding='UTF-8'  standalone='no' ";
constexpr const WCHAR *kSiteRoot = u"VarnelSiteParameters";

} // namespace

bool CXMLSiteFile::NewDocument() { return NewDocumentWith(kSiteDeclaration, kSiteRoot); }

// ---- Fields ----

bool CXMLSiteFile::AppendField(const IXMLDOMNodePtr &element, const SiteField &f) {
  return std::visit(
      [&](auto *value) {
        using T = std::remove_pointer_t<decltype(value)>;
        if constexpr (std::is_same_v<T, CString>) return AppendXMLStringElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, int32_t>) return AppendXMLIntElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, DWORD>) return AppendXMLDWORDElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, double>) return AppendXMLDoubleElement(element, f.element, *value);
        else return AppendXMLboolElement(element, f.element, *value);
      },
      f.value);
}

bool CXMLSiteFile::ReadField(const IXMLDOMNodePtr &element, const SiteField &f) {
  return std::visit(
      [&](auto *value) {
        using T = std::remove_pointer_t<decltype(value)>;
        if constexpr (std::is_same_v<T, CString>) return ExtractXMLStringElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, int32_t>) return ExtractXMLIntElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, DWORD>) return ExtractXMLDWORDElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, double>) return ExtractXMLDoubleElement(element, f.element, *value);
        else return ExtractXMLboolElement(element, f.element, *value);
      },
      f.value);
}

bool CXMLSiteFile::ModifyField(const IXMLDOMNodePtr &element, const SiteField &f) {
  return std::visit(
      [&](auto *value) {
        using T = std::remove_pointer_t<decltype(value)>;
        if constexpr (std::is_same_v<T, CString>) return ModifyXMLStringElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, int32_t>) return ModifyXMLIntElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, DWORD>) return ModifyXMLDWORDElement(element, f.element, *value);
        else if constexpr (std::is_same_v<T, double>) return ModifyXMLDoubleElement(element, f.element, *value);
        else return ModifyXMLboolElement(element, f.element, *value);
      },
      f.value);
}

bool CXMLSiteFile::AppendFields(const IXMLDOMNodePtr &element, Fields fields) {
  for (const SiteField &f : fields)
    if (!AppendField(element, f)) return false;
  return true;
}

bool CXMLSiteFile::ReadFields(const IXMLDOMNodePtr &element, Fields fields) {
  bool result = true;
  for (const SiteField &f : fields)
    if (!ReadField(element, f) && f.use == SiteFieldUse::Required) result = false;
  return result;
}

bool CXMLSiteFile::ModifyFields(const IXMLDOMNodePtr &element, Fields fields) {
  bool result = true;
  for (const SiteField &f : fields) {
    if (ModifyField(element, f)) continue;
    if (f.use == SiteFieldUse::ReplaceOnFailure) {
      RemoveXMLElement(element, f.element, 0);
      if (!AppendField(element, f)) result = false;
    } else if (f.use == SiteFieldUse::Required) {
      result = false;
    }
  }
  return result;
}

void CXMLSiteFile::RemoveAllChildren(const IXMLDOMNodePtr &element, const WCHAR *name) {
  for (IXMLDOMNodePtr child; ExtractXMLElement(element, name, child, u"Modify Record", 0);) element.RemoveChild(child);
}

// ---- The operations ----

bool CXMLSiteFile::CreateSiteRecord(const SiteRecordKind &kind, IXMLDOMNodePtr parent, const FillFn &fill) {
  if (!m_open) return DocNotOpenError(kind.createContext);
  if (!parent) parent = m_pRoot;
  if (!parent) return SetError(kind.createContext + u": Could not find parent node for create");
  // The record is built aside and attached only when complete.
  IXMLDOMNodePtr element = parent.CreateElement(kind.element.view());
  if (!element) return SetError(kind.element + u": Could not create element");
  const bool wasModified = m_modified;
  if (!fill(element)) {
    m_modified = wasModified;
    return false;
  }
  if (platform::XmlStatus s = parent.AppendChild(element); s != platform::XmlStatus::Ok) {
    m_modified = wasModified;
    return SetError(kind.createContext + u": " + CString(platform::XmlStatusMessage(s)));
  }
  m_modified = true;
  return true;
}

bool CXMLSiteFile::FindSiteRecord(const SiteRecordKind &kind, const CString *key, int index,
                                  const IXMLDOMNodePtr &parent, const WCHAR *context, IXMLDOMNodePtr &element) {
  if (!kind.keyed || !key || key->IsEmpty() || index != 0)
    return ExtractXMLElement(parent, kind.element, element, context, index);
  // The first element whose <Name> equals the key; a candidate without <Name> does not match.
  for (int k = 0;; ++k) {
    IXMLDOMNodePtr candidate;
    if (!ExtractXMLElement(parent, kind.element, candidate, context, k)) return false;
    CString name;
    if (ExtractXMLStringElement(candidate, u"Name", name, 0) && name == *key) {
      element = candidate;
      return true;
    }
  }
}

bool CXMLSiteFile::ExtractSiteRecord(const SiteRecordKind &kind, const CString *key, int index, IXMLDOMNodePtr parent,
                                     const std::function<bool(IXMLDOMNodePtr)> &read) {
  if (!m_open) return DocNotOpenError(kind.openContext);
  if (!parent) parent = m_pRoot;
  IXMLDOMNodePtr element;
  if (!FindSiteRecord(kind, key, index, parent, u"Extract Record", element)) return false;
  return read(element);
}

bool CXMLSiteFile::ModifySiteRecord(const SiteRecordKind &kind, const CString *key, int index, IXMLDOMNodePtr parent,
                                    const RewriteFn &rewrite, const FillFn *rebuild) {
  if (!m_open) return DocNotOpenError(kind.openContext);
  if (!parent) parent = m_pRoot;
  IXMLDOMNodePtr element;
  if (!FindSiteRecord(kind, key, index, parent, u"Modify Record", element)) return false;
  const bool wasModified = m_modified;
  // The changes go to a copy, which takes the record's place when the rewrite ran to its end.
  IXMLDOMNodePtr draft = element.CloneNode(true);
  if (!draft) return SetError(CString(u"Modify Record: ") + CString(platform::XmlStatusMessage(platform::XmlStatus::OutOfMemory)));
  bool stop = false;
  bool result = rewrite(draft, stop);
  if (stop) {
    m_modified = wasModified;
    return false;
  }
  if (!result && rebuild && index == 0) {
    // Every such record under the parent gives way to one new record, built first.
    IXMLDOMNodePtr fresh = parent.CreateElement(kind.element.view());
    m_modified = wasModified;
    if (!fresh) return SetError(kind.element + u": Could not create element");
    if (!(*rebuild)(fresh)) {
      m_modified = wasModified;
      return false;
    }
    if (platform::XmlStatus s = parent.AppendChild(fresh); s != platform::XmlStatus::Ok) {
      m_modified = wasModified;
      return SetError(kind.createContext + u": " + CString(platform::XmlStatusMessage(s)));
    }
    for (IXMLDOMNodePtr old = parent.ChildElement(kind.element.view()); old && old != fresh;
         old = parent.ChildElement(kind.element.view()))
      parent.RemoveChild(old);
    m_modified = true;
    return true;
  }
  if (platform::XmlStatus s = parent.ReplaceChild(draft, element); s != platform::XmlStatus::Ok) {
    m_modified = wasModified;
    return SetError(CString(u"Modify Record: ") + CString(platform::XmlStatusMessage(s)));
  }
  return result;
}

bool CXMLSiteFile::RemoveSiteRecord(const SiteRecordKind &kind, const CString *key, int index, IXMLDOMNodePtr parent) {
  if (!m_open) return SetError(u"Remove " + kind.removeName + u" Record: No DOM Document open");
  if (!parent) parent = m_pRoot;
  IXMLDOMNodePtr element;
  if (!FindSiteRecord(kind, key, index, parent, u"Remove Record", element)) return false;
  parent.RemoveChild(element);
  return true;
}
