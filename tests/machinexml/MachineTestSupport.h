// Support for the machine document tests: a document with its protected parts in reach, the
// machine the fixtures are written under, and the golden-file round trip of a record.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestData.h"
#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLControlInterface.h"
#include "xmldoc/XmlTestSupport.h"

class TestMachineFile : public CXMLMachineFile {
public:
  using CXMLMachineFile::HeadingOverrideToString;
  using CXMLMachineFile::NavigationElevationModeToString;
  using CXMLMachineFile::NavigationModeToString;
  using CXMLMachineFile::StringToHeadingOverride;
  using CXMLMachineFile::StringToNavigationElevationMode;
  using CXMLMachineFile::StringToNavigationMode;
  IXMLDOMNodePtr Root() const { return m_pRoot; }
  void ClearModified() { m_modified = false; }
};

// An IPv4 address as the records keep it: the four bytes in order.
inline DWORD Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  DWORD value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline std::string FixturePath(const std::string &name) {
  return TestDataFolder() + "/machinexml/data/" + name;
}

// The machine every fixture is written under (and the host texts its header records).
inline XMLMachine FixtureMachine() {
  CXMLMachineFile::SetUIModuleVersion(u"4.2.0.17");
  XMLMachine m;
  m.CreatedBy = u"Machine tests 1.0";
  m.Name = u"Grader 7";
  m.Type = u"Grader";
  m.ElevationImplement = u"Blade";
  m.ElevationPOI = u"Left tip";
  m.CurrentSensorType = u"GPS";
  m.Last2D3DButtonCombo = 3;
  m.SetPointIndex = -1;
  m.TextViewTextLeft = 16384;
  m.CrossHairVisible = true;
  return m;
}

// A new document holding the fixture machine, current.
inline void NewMachineDocument(TestMachineFile &f) {
  ASSERT_TRUE(f.NewDocument());
  ASSERT_TRUE(f.CreateHeader(FixtureMachine())) << U8(f.LastError());
}

// The names of an element's child elements, in order.
inline std::vector<std::u16string> ChildNames(const IXMLDOMNodePtr &element) {
  std::vector<std::u16string> names;
  for (IXMLDOMNodePtr c = element.FirstChild(); c; c = c.NextSibling()) names.push_back(c.Name());
  return names;
}

// A document with the given content inside one Machine, that Machine current.
inline void LoadMachine(TestMachineFile &f, const std::u16string &body) {
  ASSERT_TRUE(f.ReadFromString(CString(u"<VarnelMachinery><Machine name=\"M\"><Type>T</Type>" + body +
                                       u"</Machine></VarnelMachinery>")))
      << U8(f.LastError());
  XMLMachine m;
  ASSERT_TRUE(f.ExtractHeader(m, 0)) << U8(f.LastError());
}

// ---- Control interfaces ----

// The type texts of the control interfaces of the current machine, in order (an interface
// without a type reads as "?").
inline std::vector<std::u16string> Listing(TestMachineFile &f) {
  std::vector<std::u16string> types;
  for (int k = 0;; ++k) {
    XMLControlInterface ci;
    if (!f.ExtractRecord(ci, k, {})) {
      if (f.CurrentMachine().ChildElement(u"ControlInterface", k)) {
        types.push_back(u"?");
        continue;
      }
      return types;
    }
    types.push_back(ci.Type.str());
  }
}

inline IXMLDOMNodePtr Interface(TestMachineFile &f, int position) {
  return f.CurrentMachine().ChildElement(u"ControlInterface", position);
}

// Makes the child `name` of an element unreadable and unwritable as a value: it holds an
// element and no text.
inline void Spoil(const IXMLDOMNodePtr &element, const std::u16string &name) {
  IXMLDOMNodePtr child = element.ChildElement(name);
  ASSERT_TRUE(child) << U8(CString(name));
  while (IXMLDOMNodePtr c = child.FirstChild()) child.RemoveChild(c);
  child.AppendChild(child.CreateElement(u"x"));
}

// The golden round trip of a record kind: the records created under the fixture machine and
// saved as UTF-8 are the fixture byte for byte (and well-formed for xmllint); the file read
// back gives the records again (each read into `fresh(expected)` at its position), and
// modifying each with its own values changes no byte and raises no modified flag (but for a
// record whose modify writes a list anew at the end of its element: when the list stood
// elsewhere, it moves and the flag is raised).
enum class GoldenModify : uint8_t { Unchanged, RewritesList, MovesList };
template <class R>
void ExpectGoldenRecords(const std::string &fixture, const std::vector<R> &records,
                         std::function<R(const R &)> fresh = [](const R &) { return R{}; },
                         GoldenModify modify = GoldenModify::Unchanged) {
  const std::string golden = ReadAll(FixturePath(fixture));
  ASSERT_FALSE(golden.empty()) << FixturePath(fixture);
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  TestMachineFile f;
  NewMachineDocument(f);
  for (const R &r : records) ASSERT_TRUE(f.CreateRecord(r, {})) << U8(f.LastError());
  ASSERT_TRUE(f.WriteToFile(CString(tmp.WideFile(fixture)), true)) << U8(f.LastError());
  EXPECT_EQ(golden, ReadAll(tmp.File(fixture)));
  if (auto ok = XmllintAccepts(tmp.File(fixture))) {
    EXPECT_TRUE(*ok);
  }

  TestMachineFile r;
  ASSERT_TRUE(r.ReadFromFile(CString(tmp.WideFile(fixture))));
  XMLMachine header;
  ASSERT_TRUE(r.ExtractHeader(header, 0));
  for (int k = 0; k < static_cast<int>(records.size()); ++k) {
    R read = fresh(records[static_cast<size_t>(k)]);
    EXPECT_TRUE(r.ExtractRecord(read, k, {})) << k << ": " << U8(r.LastError());
    EXPECT_TRUE(read == records[static_cast<size_t>(k)]) << "record " << k << " of " << fixture;
  }
  if constexpr (machinexml::MachineRecord<R>::kModifyForm != machinexml::ModifyForm::None) {
    for (int k = 0; k < static_cast<int>(records.size()); ++k) {
      EXPECT_TRUE(machinexml::ModifyItem<R>(r, records[static_cast<size_t>(k)], false, k, {})) << U8(r.LastError());
    }
  }
  if (modify != GoldenModify::MovesList) {
    EXPECT_EQ(golden, r.WriteToStringUtf8(true).str());
  }
  // A list written again with the same items leaves the document as it was; one that moves
  // within its element changes it.
  EXPECT_EQ(modify == GoldenModify::MovesList, r.Changed());
}
