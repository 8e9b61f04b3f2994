// The record engine's list reads that end at the first unreadable item, the list rule's
// guard against two items landing on one element, and values that fall back when missing.
#include <gtest/gtest.h>

#include <vector>

#include "MachineTestSupport.h"
#include "machinexml/records/XMLOffsetRecords.h"

struct XMLListProbe {
  std::vector<XMLOffset2D> Offsets{};
  double Near = 0.0;
  double Far = 0.0; // missing: Near
  friend bool operator==(const XMLListProbe &, const XMLListProbe &) = default;
};
MC_MACHINE_RECORD(XMLListProbe, WithCreateFlag)

namespace {

using namespace machinexml::rows;

double NearOf(const XMLListProbe &r) { return r.Near; }
constexpr WCHAR kFar[] = u"Far";

const xmldoc::FieldDef<XMLListProbe> kListProbe[] = {
    {u"Offset2D", machinexml::ListInPlaceOf<&XMLListProbe::Offsets, machinexml::ItemRead::StopAtFirstUnread>()},
    {u"Near", &XMLListProbe::Near},
    {u"Far", machinexml::OrElse<&XMLListProbe::Far, kFar, NearOf>()},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLListProbe) {
  static const machinexml::RecordType<XMLListProbe> type{
      .kind = xmldoc::RecordKind::Standard(u"ListProbe"),
      .fields = kListProbe,
  };
  return type;
}

namespace {

IXMLDOMNodePtr Probe(TestMachineFile &f) { return f.CurrentMachine().ChildElement(u"ListProbe"); }

XMLListProbe Read(TestMachineFile &f) {
  XMLListProbe r;
  EXPECT_TRUE(f.ExtractRecord(r, 0, {})) << U8(f.LastError());
  return r;
}

TEST(MachineRecordRows, AListCanEndAtItsFirstUnreadableItem) {
  TestMachineFile f;
  NewMachineDocument(f);
  const XMLListProbe three{{{u"A", 1, 1}, {u"B", 2, 2}, {u"C", 3, 3}}, 4, 5};
  ASSERT_TRUE(f.CreateRecord(three, {}));
  EXPECT_TRUE(Read(f) == three);
  IXMLDOMNodePtr second = Probe(f).ChildElement(u"Offset2D", 1);
  second.RemoveChild(second.ChildElement(u"Right"));
  EXPECT_EQ(1u, Read(f).Offsets.size()); // the third is left out with the second
}

TEST(MachineRecordRows, AMissingValueTakesItsFallback) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLListProbe{{}, 4, 5}, {}));
  EXPECT_EQ(5.0, Read(f).Far);
  Probe(f).RemoveChild(Probe(f).ChildElement(u"Far"));
  XMLListProbe r = Read(f); // the read still succeeds
  EXPECT_EQ(4.0, r.Far);
  ASSERT_TRUE(f.ModifyRecord(XMLListProbe{{}, 4, 6}, false, 0, {})); // appended again
  EXPECT_EQ(u"6.000000", Probe(f).ChildElement(u"Far").Text());
}

// Items without a key go to their own positions; keyed items must have different keys and
// a list must not mix the two, else it is written anew (after the other rows).
TEST(MachineRecordRows, TwoItemsNeverLandOnOneElement) {
  const struct {
    const char *what;
    std::vector<XMLOffset2D> stored, list;
    bool inPlace;
    std::vector<XMLOffset2D> after; // as read back
  } cases[] = {
      {"no names", {{u"", 0, 0}, {u"", 0, 0}}, {{u"", 1, 1}, {u"", 2, 2}}, true, {{u"", 1, 1}, {u"", 2, 2}}},
      {"names, reordered", {{u"B", 0, 0}, {u"A", 0, 0}}, {{u"A", 1, 1}, {u"B", 2, 2}}, true, {{u"B", 2, 2}, {u"A", 1, 1}}},
      {"one name twice", {{u"A", 0, 0}, {u"B", 0, 0}}, {{u"A", 1, 1}, {u"A", 2, 2}}, false, {{u"A", 1, 1}, {u"A", 2, 2}}},
      {"names and no names", {{u"X", 0, 0}, {u"A", 0, 0}}, {{u"A", 1, 1}, {u"", 2, 2}}, false, {{u"A", 1, 1}, {u"", 2, 2}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(f.CreateRecord(XMLListProbe{c.stored, 1, 1}, {}));
    ASSERT_TRUE(f.ModifyRecord(XMLListProbe{c.list, 1, 1}, false, 0, {}));
    EXPECT_EQ(c.inPlace ? u"Offset2D" : u"Near", ChildNames(Probe(f)).front());
    EXPECT_TRUE(Read(f).Offsets == c.after);
  }
}

} // namespace
