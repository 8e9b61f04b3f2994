// CXMLMachineFile: the document, the element operations on the current Machine and the small
// services the records use.
#include "machinexml/CXMLMachineFile.h"

#include <algorithm>
#include <mutex>

#include "foundation/SystemQueries.h"

namespace {

constexpr const WCHAR *kMachineDeclaration = u" version='1.0' encoding='UTF-8'  standalone='no' ";
constexpr const WCHAR *kMachineRoot = u"VarnelMachinery";

// The complete set CheckBaudRate accepts; the order has no effect, as the search is linear.
constexpr DWORD kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                19200, 38400, 56000, 57600, 115200, 128000, 256000};

std::mutex g_versionMutex;
// The string is created on first use, so it can be reached even while other static objects are
// being set up. The reference it returns is unprotected: callers hold g_versionMutex for as long
// as they use it.
CString &UIModuleVersion() {
  static CString version;
  return version;
}

// Each table below serves both directions, value to text and text to value, so changing a text
// here changes what is written and what is recognised together.
constexpr xmldoc::EnumText kHeadingOverrides[] = {
    {HeadingOverrideNone, u"None"},
    {HeadingOverrideUpStationing, u"UpStationing"},
    {HeadingOverrideDownStationing, u"DownStationing"},
    {HeadingOverrideFixedAzimuth, u"FixedAzimuth"},
};
constexpr xmldoc::EnumText kNavigationModes[] = {
    {NavRunningStation, u"RunningStation"},
    {NavTransitionPts, u"TransitionPts"},
    {NavIntervalPts, u"IntervalPts"},
    {NavTransitionAndIntervalPts, u"TransitionAndIntervalPts"},
    {NavSpecificStation, u"SpecificStation"},
    {NavCrossSection, u"CrossSection"},
    {NavClosestStation, u"ClosestStation"},
    {NavTransitionPtsHandV, u"TransitionPtsHandV"},
    {NavTransitionAndIntervalPtsHandV, u"TransitionAndIntervalPtsHandV"},
};
constexpr xmldoc::EnumText kNavigationElevationModes[] = {
    {NavElevSurface, u"Surface"},
    {NavElevFeature, u"Feature"},
    {NavElevUserdefinedGrade, u"UserdefinedGrade"},
    {NavElevExtendGrade, u"ExtendGrade"},
    {NavElevGradeInBetween, u"GradeInBetween"},
};

} // namespace

namespace machinexml {

const xmldoc::EnumTable kHeadingOverrideTexts{kHeadingOverrides, u"", false};
const xmldoc::EnumTable kNavigationModeTexts{kNavigationModes, u"", false};
const xmldoc::EnumTable kNavigationElevationModeTexts{kNavigationElevationModes, u"", false};

} // namespace machinexml

// A new record names the running application's version as its creator until a caller or a read
// replaces it.
XMLMachine::XMLMachine() : CreatedBy(_varnelApplicationVersion()) {}

// The base part is copied first, then the current Machine, so element operations on the new object
// start at the Machine the other one had selected. The pointer is followed without a test and must
// not be null.
CXMLMachineFile::CXMLMachineFile(CXMLMachineFile *other) : CXMLRecordFile(other), m_pMachine(other->m_pMachine) {}

bool CXMLMachineFile::ReadFromFile(CString path) {
  // The node belongs to the document about to be replaced, so it is dropped before the read. A
  // failed read therefore leaves no current Machine either, and element operations report "No
  // Machine Element" until one is set.
  m_pMachine = {};
  return CXMLRecordFile::ReadFromFile(path);
}

bool CXMLMachineFile::ReadFromString(CString xml) {
  m_pMachine = {};
  return CXMLRecordFile::ReadFromString(xml);
}

bool CXMLMachineFile::NewDocument() {
  // Dropped first for the same reason as in the two read methods: later element operations must
  // not reach into the previous document.
  m_pMachine = {};
  return NewDocumentWith(kMachineDeclaration, kMachineRoot);
}

// The search starts at the document root, not at the current Machine. Texts are joined in list
// order with nothing between them, so nodes holding "12" and "34" give "1234". No open document
// and no match both give an empty string, so a caller can't tell them apart by the result.
CString CXMLMachineFile::SelectTextNodes(const CString &xpath) {
  CString text;
  if (!m_open || !m_pRoot) return text;
  platform::XmlNodeList nodes = m_pRoot.SelectNodes(xpath.view());
  for (IXMLDOMNodePtr n = nodes.NextNode(); n; n = nodes.NextNode()) text += CString(n.Text());
  return text;
}

// ---- Elements of the current Machine ----

bool CXMLMachineFile::ElementOperationAllowed(const WCHAR *context, const CString &name) {
  // The order matters for the message: a closed document is reported as such before the absent
  // Machine is looked at.
  if (!m_open) return DocNotOpenError(context);
  if (!m_pMachine) return SetError(u"No Machine Element");
  // An NCName can't be empty, start with a digit or contain a colon, so "", "1st" and "a:b" are
  // refused before they reach the DOM.
  if (!platform::IsXmlNcName(name.view())) return SetError(CString(context) + u": Invalid element name");
  return true;
}

// The && keeps the append from running when the check fails, so it never gets a null Machine. The
// other create and extract methods rely on the same short circuit.
bool CXMLMachineFile::CreateStringElement(const CString &name, const CString &value) {
  return ElementOperationAllowed(u"CreateRecord (StringElement)", name) && AppendXMLStringElement(m_pMachine, name, value);
}
bool CXMLMachineFile::CreateIntElement(const CString &name, int32_t value) {
  return ElementOperationAllowed(u"CreateRecord (IntElement)", name) && AppendXMLIntElement(m_pMachine, name, value);
}
bool CXMLMachineFile::CreateDWORDElement(const CString &name, DWORD value) {
  return ElementOperationAllowed(u"CreateRecord (DWORDElement)", name) && AppendXMLDWORDElement(m_pMachine, name, value);
}
bool CXMLMachineFile::CreateDoubleElement(const CString &name, double value) {
  return ElementOperationAllowed(u"CreateRecord (DoubleElement)", name) &&
         AppendXMLDoubleElement(m_pMachine, name, value);
}
bool CXMLMachineFile::CreateboolElement(const CString &name, bool value) {
  return ElementOperationAllowed(u"CreateRecord (boolElement)", name) && AppendXMLboolElement(m_pMachine, name, value);
}

// The context text differs from the create methods' "CreateRecord (...)" form; it appears in the
// errors for a closed document and a bad name.
bool CXMLMachineFile::ExtractStringElement(const CString &name, CString &value, int index) {
  return ElementOperationAllowed(u"StringElement", name) && ExtractXMLStringElement(m_pMachine, name, value, index);
}
bool CXMLMachineFile::ExtractIntElement(const CString &name, int32_t &value, int index) {
  return ElementOperationAllowed(u"IntElement", name) && ExtractXMLIntElement(m_pMachine, name, value, index);
}
bool CXMLMachineFile::ExtractDWORDElement(const CString &name, DWORD &value, int index) {
  return ElementOperationAllowed(u"DWORDElement", name) && ExtractXMLDWORDElement(m_pMachine, name, value, index);
}
bool CXMLMachineFile::ExtractDoubleElement(const CString &name, double &value, int index) {
  return ElementOperationAllowed(u"DoubleElement", name) && ExtractXMLDoubleElement(m_pMachine, name, value, index);
}
bool CXMLMachineFile::ExtractboolElement(const CString &name, bool &value, int index) {
  return ElementOperationAllowed(u"boolElement", name) && ExtractXMLboolElement(m_pMachine, name, value, index);
}

// The shared course of the five typed modify methods: change the element in place, or, if allowed,
// replace it. The two callables carry the typed calls, so the steps and their order are kept in
// one place.
template <class T, class Modify, class Create>
bool CXMLMachineFile::ModifyElement(const WCHAR *context, const CString &name, const T &value, bool create, int index,
                                    Modify modify, Create append) {
  if (!ElementOperationAllowed(context, name)) return false;
  if (modify(value, index)) return true;
  // Without `create` a failed change is final, and the document keeps its elements.
  if (!create) return false;
  // The index stays fixed while later elements of the name move up into the gap, so this clears
  // the one at the index and those after it, but not those before. The first removal that fails
  // ends the loop; when nothing was there, that is the first call.
  while (RemoveElement(m_pMachine, name, index)) {
  }
  // The new element is appended to the Machine, so it need not stand where a removed one stood.
  // Only this result decides success, not the failed removal that ended the loop.
  return append(value);
}

bool CXMLMachineFile::ModifyStringElement(const CString &name, const CString &value, bool create, int index) {
  // The lambdas capture `name` by reference, which is sound because ModifyElement calls them
  // before it returns and does not keep them.
  return ModifyElement(
      u"StringElement", name, value, create, index,
      [&](const CString &v, int i) { return ModifyXMLStringElement(m_pMachine, name, v, i); },
      [&](const CString &v) { return AppendXMLStringElement(m_pMachine, name, v); });
}
bool CXMLMachineFile::ModifyIntElement(const CString &name, int32_t value, bool create, int index) {
  return ModifyElement(
      u"IntElement", name, value, create, index,
      [&](int32_t v, int i) { return ModifyXMLIntElement(m_pMachine, name, v, i); },
      [&](int32_t v) { return AppendXMLIntElement(m_pMachine, name, v); });
}
bool CXMLMachineFile::ModifyDWORDElement(const CString &name, DWORD value, bool create, int index) {
  return ModifyElement(
      u"DWORDElement", name, value, create, index,
      [&](DWORD v, int i) { return ModifyXMLDWORDElement(m_pMachine, name, v, i); },
      [&](DWORD v) { return AppendXMLDWORDElement(m_pMachine, name, v); });
}
bool CXMLMachineFile::ModifyDoubleElement(const CString &name, double value, bool create, int index) {
  return ModifyElement(
      u"DoubleElement", name, value, create, index,
      [&](double v, int i) { return ModifyXMLDoubleElement(m_pMachine, name, v, i); },
      [&](double v) { return AppendXMLDoubleElement(m_pMachine, name, v); });
}
bool CXMLMachineFile::ModifyboolElement(const CString &name, bool value, bool create, int index) {
  return ModifyElement(
      u"boolElement", name, value, create, index,
      [&](bool v, int i) { return ModifyXMLboolElement(m_pMachine, name, v, i); },
      [&](bool v) { return AppendXMLboolElement(m_pMachine, name, v); });
}

// Goes straight to the general form, without ElementOperationAllowed: a missing Machine is
// reported as "No Parent Element", and the name's syntax is not checked.
bool CXMLMachineFile::RemoveElement(const CString &name, int index) { return RemoveElement(m_pMachine, name, index); }

// Removes one element per call, from any parent given. ModifyElement depends on the false result
// for an absent element to end its loop.
bool CXMLMachineFile::RemoveElement(IXMLDOMNodePtr parent, const CString &name, int index) {
  if (!m_open) return DocNotOpenError(u"Element");
  if (!parent) return SetError(u"No Parent Element");
  IXMLDOMNodePtr element;
  if (!ExtractXMLElement(parent, name, element, u"Remove Record", index)) return false;
  // The element was found but the DOM refused to detach it, so the DOM's own status message goes
  // into the error.
  if (platform::XmlStatus s = parent.RemoveChild(element); s != platform::XmlStatus::Ok)
    return SetError(CString(u"Remove Record: ") + CString(platform::XmlStatusMessage(s)));
  return true;
}

// ---- Services ----

bool CXMLMachineFile::CheckBaudRate(DWORD rate) {
  // Only exact members pass: 115200 is accepted, while 0 and 115201 are not.
  return std::find(std::begin(kBaudRates), std::end(kBaudRates), rate) != std::end(kBaudRates);
}

// The version is one string for the whole process, shared by all objects of the class, hence the
// lock.
void CXMLMachineFile::SetUIModuleVersion(const CString &version) {
  std::lock_guard<std::mutex> lock(g_versionMutex);
  UIModuleVersion() = version;
}

CString CXMLMachineFile::DllVersion() {
  std::lock_guard<std::mutex> lock(g_versionMutex);
  // Returns a copy made while the lock is still held, so a later SetUIModuleVersion can't change
  // what the caller has. The text is empty until a version has been set.
  return UIModuleVersion();
}

CString CXMLMachineFile::HeadingOverrideToString(MachineHeadingOverride value) {
  return xmldoc::EnumToText(machinexml::kHeadingOverrideTexts, value);
}
MachineHeadingOverride CXMLMachineFile::StringToHeadingOverride(const CString &text) {
  // The lookup works on plain numbers for all the tables, so its result is cast back to the
  // enumeration. The table must be the one used by the opposite conversion, or a written text
  // would read back as another value.
  return static_cast<MachineHeadingOverride>(xmldoc::EnumFromText(machinexml::kHeadingOverrideTexts, text));
}
CString CXMLMachineFile::NavigationModeToString(NAVIGATION_MODE value) {
  return xmldoc::EnumToText(machinexml::kNavigationModeTexts, value);
}
NAVIGATION_MODE CXMLMachineFile::StringToNavigationMode(const CString &text) {
  return static_cast<NAVIGATION_MODE>(xmldoc::EnumFromText(machinexml::kNavigationModeTexts, text));
}
CString CXMLMachineFile::NavigationElevationModeToString(NAVIGATION_ELEVATION_MODE value) {
  return xmldoc::EnumToText(machinexml::kNavigationElevationModeTexts, value);
}
NAVIGATION_ELEVATION_MODE CXMLMachineFile::StringToNavigationElevationMode(const CString &text) {
  // The cast adds no range check, so what an unlisted text becomes is settled by the lookup and
  // its table.
  return static_cast<NAVIGATION_ELEVATION_MODE>(xmldoc::EnumFromText(machinexml::kNavigationElevationModeTexts, text));
}
