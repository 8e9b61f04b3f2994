// The record engine's forms for records without an element of their own (kept in their
// parent), the lookup of the n-th matching element and the refused lookup, on probe records.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"

// Kept in its parent; FailAt makes create fail at its third row.
struct XMLInParentProbe {
  CString Label{};
  int32_t Count = 0;
  bool FailAt = false;
  // FailAt takes part in the comparison but is never stored, so a record read back equals the
  // written one only if both have it false.
  friend bool operator==(const XMLInParentProbe &, const XMLInParentProbe &) = default;
};
// WithoutCreateFlag gives ModifyRecord the form without the bool: record, index, parent. The typed
// probe below uses the form with it.
MC_MACHINE_RECORD(XMLInParentProbe, WithoutCreateFlag)

// An element <TypedProbe> found as the index-th of its Type; without a Type it cannot be
// found at all.
struct XMLTypedProbe {
  CString Type{};
  int32_t Value = 0;
};
MC_MACHINE_RECORD(XMLTypedProbe, WithCreateFlag)

namespace {

using namespace machinexml::rows;
using xmldoc::FieldDef;
using xmldoc::RecordLookup;

// This part writes no element. With FailAt false the test short-circuits to success; otherwise the
// error text is set and the result of SetError makes the create fail.
const xmldoc::FieldPart<XMLInParentProbe> kMayFail{
    [](xmldoc::RecordIO &io, const XMLInParentProbe &r, const IXMLDOMNodePtr &) {
      return !r.FailAt || io.SetError(u"CreateRecord (InParentProbe): refused");
    },
};

// MayFail has to come last: its failure then strikes after Label and Count have been written,
// which is what the create test needs. Skip and WriteSkip keep it out of reading and modifying.
const FieldDef<XMLInParentProbe> kInParentProbe[] = {
    {u"Label", &XMLInParentProbe::Label},
    {u"Count", &XMLInParentProbe::Count},
    {u"MayFail", &kMayFail, Skip, WriteSkip},
};

const FieldDef<XMLTypedProbe> kTypedProbe[] = {
    {u"Type", &XMLTypedProbe::Type},
    {u"Value", &XMLTypedProbe::Value},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLInParentProbe) {
  static const machinexml::RecordType<XMLInParentProbe> type{
      .kind = xmldoc::RecordKind::Standard(u"InParentProbe"),
      .fields = kInParentProbe,
      .inParent = true,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLTypedProbe) {
  static const machinexml::RecordType<XMLTypedProbe> type{
      .kind = xmldoc::RecordKind::Standard(u"TypedProbe"),
      .fields = kTypedProbe,
      .lookup = [](const XMLTypedProbe &r, machinexml::Operation, int index) {
        // The same rule serves every operation, since the operation is ignored. The index counts
        // only elements whose Type matches: with types A, B, none and A, index 1 of A is the
        // fourth element.
        return r.Type.IsEmpty() ? RecordLookup::Refuse(u"TypedProbe: no Type") : RecordLookup::NthMatch(index, {{u"Type", {r.Type}}});
      },
  };
  return type;
}

namespace {

TEST(MachineRecordEngineInParent, CreateAppendsTheRowsToTheParentOnlyWhenAllAreWritten) {
  TestMachineFile f;
  LoadMachine(f, u"<Other>x</Other>");
  const IXMLDOMNodePtr machine = f.CurrentMachine();
  // The mark is cleared after loading so that Changed() below speaks only of the create calls.
  f.ClearModified();
  EXPECT_FALSE(f.CreateRecord(XMLInParentProbe{u"L", 1, true}, {}));
  EXPECT_EQ(CString(u"CreateRecord (InParentProbe): refused"), f.LastError());
  EXPECT_EQ((std::vector<std::u16string>{u"Type", u"Other"}), ChildNames(machine));
  EXPECT_FALSE(f.Changed());

  ASSERT_TRUE(f.CreateRecord(XMLInParentProbe{u"L", 1}, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"Type", u"Other", u"Label", u"Count"}), ChildNames(machine));
  EXPECT_TRUE(f.Changed());
  // Any element may be the parent; the index of extract and modify is not used.
  ASSERT_TRUE(f.CreateRecord(XMLInParentProbe{u"M", 2}, machine.ChildElement(u"Other")));
  XMLInParentProbe read;
  // The values M and 2 differ from the L and 1 in the machine, so a read from the wrong parent
  // would be noticed.
  ASSERT_TRUE(f.ExtractRecord(read, 3, machine.ChildElement(u"Other")));
  EXPECT_TRUE(read == (XMLInParentProbe{u"M", 2}));
}

TEST(MachineRecordEngineInParent, ModifyRewritesInPlaceAndKeepsTheParentsOtherChildren) {
  TestMachineFile f;
  LoadMachine(f, u"<Label>L</Label><Held>h</Held>");
  // The node is fetched before the modify. Its parent is checked afterwards to show that the same
  // node is still attached, and not a copy of it.
  const IXMLDOMNodePtr held = f.CurrentMachine().ChildElement(u"Held");
  ASSERT_TRUE(f.ModifyRecord(XMLInParentProbe{u"N", 7}, 2, {})); // <Count> appended
  EXPECT_EQ(f.CurrentMachine(), held.Parent());
  EXPECT_EQ((std::vector<std::u16string>{u"Type", u"Label", u"Held", u"Count"}), ChildNames(f.CurrentMachine()));
  XMLInParentProbe read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == (XMLInParentProbe{u"N", 7}));
}

TEST(MachineRecordEngineInParent, RemoveTakesTheIndexthOfEachRowAndNeedsThemAll) {
  TestMachineFile f;
  LoadMachine(f, u"<Label>a</Label><Count>1</Count><Label>b</Label>");
  // Returning false does not mean nothing happened: the second Label is gone although no second
  // Count was there to remove.
  EXPECT_FALSE(f.RemoveRecord(XMLInParentProbe{}, 1, {})); // the second <Label>, no second <Count>
  EXPECT_EQ((std::vector<std::u16string>{u"Type", u"Label", u"Count"}), ChildNames(f.CurrentMachine()));
  EXPECT_TRUE(f.RemoveRecord(XMLInParentProbe{}, 0, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"Type"}), ChildNames(f.CurrentMachine()));
  EXPECT_FALSE(f.RemoveRecord(XMLInParentProbe{}, 0, {}));
  // Both rows are missing here and the text names Count, the later one: the rows are all tried,
  // and the last failure leaves its text.
  EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <Count>"), f.LastError());
}

TEST(MachineRecordEngineLookups, TheNthMatchCountsOnlyMatchingElements) {
  TestMachineFile f;
  LoadMachine(f, u"<TypedProbe><Type>A</Type><Value>0</Value></TypedProbe>"
                 u"<TypedProbe><Type>B</Type><Value>1</Value></TypedProbe>"
                 u"<TypedProbe><Value>2</Value></TypedProbe>"
                 u"<TypedProbe><Type>A</Type><Value>3</Value></TypedProbe>");
  XMLTypedProbe p{u"A"};
  ASSERT_TRUE(f.ExtractRecord(p, 1, {}));
  EXPECT_EQ(3, p.Value);
  EXPECT_FALSE(f.ExtractRecord(p, 2, {}));
  // Offset 4 counts all the TypedProbe elements passed, not the two that match and not the index
  // 2.
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <TypedProbe> offset 4"), f.LastError());
  ASSERT_TRUE(f.RemoveRecord(XMLTypedProbe{u"A"}, 0, {}));
  // The value 3 from the read above has to be cleared, or the last check would hold even if
  // nothing were read.
  p = {u"A"};
  ASSERT_TRUE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(3, p.Value);
}

TEST(MachineRecordEngineLookups, ARefusedLookupFailsWithItsTextAndNeverCreates) {
  TestMachineFile f;
  NewMachineDocument(f);
  const CStringA before = f.WriteToStringUtf8(true);
  XMLTypedProbe p;
  EXPECT_FALSE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(CString(u"TypedProbe: no Type"), f.LastError());
  // The create flag is set on purpose: a refused lookup ends the modify before the flag can
  // matter, unlike a lookup that merely finds nothing, as at the end of this test.
  EXPECT_FALSE(f.ModifyRecord(XMLTypedProbe{u"", 5}, true, 0, {}));
  EXPECT_EQ(CString(u"TypedProbe: no Type"), f.LastError());
  EXPECT_FALSE(f.RemoveRecord(XMLTypedProbe{}, 0, {}));
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
  // With a type, the flag creates the missing record.
  EXPECT_TRUE(f.ModifyRecord(XMLTypedProbe{u"A", 5}, true, 0, {}));
  EXPECT_TRUE(f.CurrentMachine().ChildElement(u"TypedProbe"));
}

} // namespace
