// CXMLSiteFile: the document; its records run through the operations of CXMLRecordFile
// (CXMLSiteRecords.cpp).
#include "xmldoc/CXMLSiteFile.h"

namespace {

constexpr const WCHAR *kSiteDeclaration = u" version='1.0' encoding='UTF-8'  standalone='no' ";
constexpr const WCHAR *kSiteRoot = u"VarnelSiteParameters";

} // namespace

bool CXMLSiteFile::NewDocument() { return NewDocumentWith(kSiteDeclaration, kSiteRoot); }

xmldoc::RecordLookup CXMLSiteFile::LookupFor(const CString *key, int index) {
  return key ? xmldoc::RecordLookup::KeyAtIndexZero(u"Name", *key, index) : xmldoc::RecordLookup::ByIndex();
}

bool CXMLSiteFile::ModifySiteRecord(const xmldoc::RecordKind &kind, const CString *key, int index,
                                    IXMLDOMNodePtr parent, const RewriteFn &rewrite, const FillFn *rebuild) {
  ModifyPlan plan;
  if (rebuild) {
    // Every such record under the parent gives way to one new record, built first.
    plan.rebuild = index == 0;
    plan.fill = *rebuild;
  }
  return ModifyRecordWith(kind, LookupFor(key, index), index, parent, rewrite, plan);
}

bool CXMLSiteFile::RemoveNamed(const xmldoc::RecordKind &kind, const CString *key, int index, IXMLDOMNodePtr parent) {
  return RemoveRecordWith(kind, LookupFor(key, index), index, parent);
}
