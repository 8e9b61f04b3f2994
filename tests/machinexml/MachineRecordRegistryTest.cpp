// Every registered record type: a record whose rows all hold distinct values is written under a
// Machine, saved, loaded and read back into an empty record, and every row that create writes
// and extract reads comes back (so a row whose element differs between the operations shows);
// it is removed again; and no operation on a closed document succeeds.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"

namespace {

using machinexml::RegisteredRecord;
using xmldoc::Field;
using xmldoc::FieldKind;

// A row counts only if create writes it and extract reads it back. Constant and Part rows are left
// out because FillSample stores nothing for them and SameValue calls them equal without looking.
bool Compared(const Field &f) {
  return f.created && f.read != xmldoc::FieldRead::Skip && f.kind != FieldKind::Constant && f.kind != FieldKind::Part;
}

// A distinct value for row i.
void FillSample(const Field &f, int i) {
  switch (f.kind) {
  case FieldKind::String: *static_cast<CString *>(f.value) = CString(u"s") + CString(std::u16string(1, char16_t(u'a' + i % 26))); break;
  // Negative and never zero: row 0 gets -3, row 4 gets -15, so a lost sign or an element left
  // unread shows against a zero.
  case FieldKind::Int: *static_cast<int32_t *>(f.value) = -3 * (i + 1); break;
  case FieldKind::DWORD: *static_cast<DWORD *>(f.value) = 1000u + static_cast<DWORD>(i); break;
  // Quarters, like the halves used for Float, are exact in binary, which lets SameValue compare
  // with plain equality after the trip through text.
  case FieldKind::Double: *static_cast<double *>(f.value) = i + 0.25; break;
  case FieldKind::Bool: *static_cast<bool *>(f.value) = true; break;
  case FieldKind::UInt8: *static_cast<uint8_t *>(f.value) = static_cast<uint8_t>(i + 1); break;
  // Starts above 32767, so a value handled as signed 16-bit on one side would not match.
  case FieldKind::UInt16: *static_cast<uint16_t *>(f.value) = static_cast<uint16_t>(60000 + i); break;
  case FieldKind::Int16: *static_cast<int16_t *>(f.value) = static_cast<int16_t>(-(i + 2)); break;
  case FieldKind::Float: *static_cast<float *>(f.value) = static_cast<float>(i) + 0.5f; break;
  case FieldKind::Enum:
    // Takes the second table entry where there is one, else the first, so the table must not be
    // empty. The write goes through setEnum because the row holds only an untyped pointer.
    f.setEnum(f.extra, f.value, f.table->entries[f.table->entries.size() > 1 ? 1 : 0].value);
    break;
  case FieldKind::IPv4: *static_cast<DWORD *>(f.value) = 0x0A0B0C00u + static_cast<DWORD>(i); break;
  case FieldKind::Constant:
  case FieldKind::Part: break;
  }
}

// Both pointers are cast by a.kind alone, so a and b must be the same row of two records of one
// type.
bool SameValue(const Field &a, const Field &b) {
  switch (a.kind) {
  case FieldKind::String: return *static_cast<CString *>(a.value) == *static_cast<CString *>(b.value);
  case FieldKind::Int: return *static_cast<int32_t *>(a.value) == *static_cast<int32_t *>(b.value);
  case FieldKind::DWORD:
  case FieldKind::IPv4: return *static_cast<DWORD *>(a.value) == *static_cast<DWORD *>(b.value);
  case FieldKind::Double: return *static_cast<double *>(a.value) == *static_cast<double *>(b.value);
  case FieldKind::Bool: return *static_cast<bool *>(a.value) == *static_cast<bool *>(b.value);
  case FieldKind::UInt8: return *static_cast<uint8_t *>(a.value) == *static_cast<uint8_t *>(b.value);
  case FieldKind::UInt16: return *static_cast<uint16_t *>(a.value) == *static_cast<uint16_t *>(b.value);
  case FieldKind::Int16: return *static_cast<int16_t *>(a.value) == *static_cast<int16_t *>(b.value);
  case FieldKind::Float: return *static_cast<float *>(a.value) == *static_cast<float *>(b.value);
  case FieldKind::Enum: return a.getEnum(a.extra, a.value) == b.getEnum(b.extra, b.value);
  case FieldKind::Constant:
  case FieldKind::Part: return true;
  }
  // Reached only by a kind that is none of the cases above; it then counts as a mismatch.
  return false;
}

TEST(MachineRecordRegistry, EveryRecordsRowsComeBack) {
  // With an empty registry the loop below would pass without checking anything.
  ASSERT_FALSE(machinexml::RegisteredRecords().empty());
  for (const RegisteredRecord &type : machinexml::RegisteredRecords()) {
    SCOPED_TRACE(type.name);
    std::shared_ptr<void> sample = type.make();
    // The rows point into the sample object, so filling them fills the record that create is
    // given; sample has to outlive them.
    const std::vector<Field> rows = type.fields(sample.get());
    for (size_t i = 0; i < rows.size(); ++i) FillSample(rows[i], static_cast<int>(i));

    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(type.create(f, sample.get(), {})) << U8(f.LastError());
    TestMachineFile r;
    // The second document is built from the saved text alone, so nothing held in memory by f can
    // reach the read.
    ASSERT_TRUE(r.ReadFromString(CString::FromUtf8(f.WriteToStringUtf8(true).str())));
    XMLMachine header;
    ASSERT_TRUE(r.ExtractHeader(header, 0));

    // An empty record that carries the sample's keys (texts or numbers).
    std::shared_ptr<void> read = type.make();
    // Paired with rows by index: row i of both lists describes the same member of two separate
    // objects.
    const std::vector<Field> readRows = type.fields(read.get());
    const xmldoc::RecordLookup lookup = type.lookup(sample.get(), machinexml::Operation::Extract, 0);
    for (const xmldoc::KeyTest &key : lookup.keys)
      for (size_t i = 0; i < rows.size(); ++i) {
        // Keys name their element, so the row is found by that name. Only the key values are
        // copied; any other row that matches later must have come from the document.
        if (CString(rows[i].element) != key.child) continue;
        if (rows[i].kind == FieldKind::String)
          *static_cast<CString *>(readRows[i].value) = *static_cast<CString *>(rows[i].value);
        else if (rows[i].kind == FieldKind::Int)
          *static_cast<int32_t *>(readRows[i].value) = *static_cast<int32_t *>(rows[i].value);
      }
    // Does not stop the test on failure, so the comparison below still names the rows that differ.
    EXPECT_TRUE(type.extract(r, read.get(), 0, {})) << U8(r.LastError());
    for (size_t i = 0; i < rows.size(); ++i) {
      if (Compared(rows[i])) {
        EXPECT_TRUE(SameValue(rows[i], readRows[i])) << U8(CString(rows[i].element));
      }
    }

    // The record the sample's key finds is removed; then it is not found any more.
    EXPECT_TRUE(type.remove(r, sample.get(), 0, {})) << U8(r.LastError());
    std::shared_ptr<void> again = type.make();
    // This record carries no copied key, and just one was created, so a failed read shows that the
    // removal took it.
    EXPECT_FALSE(type.extract(r, again.get(), 0, {}));
  }
}

TEST(MachineRecordRegistry, NoOperationSucceedsWithoutADocument) {
  for (const RegisteredRecord &type : machinexml::RegisteredRecords()) {
    SCOPED_TRACE(type.name);
    // A new file for each type, so an error text left by the previous type cannot satisfy a check.
    // Each text is compared right after its call, before the next operation can replace it.
    TestMachineFile f;
    std::shared_ptr<void> record = type.make();
    EXPECT_FALSE(type.create(f, record.get(), {}));
    EXPECT_EQ(type.kind().createContext + u": No DOM Document open", f.LastError());
    EXPECT_FALSE(type.extract(f, record.get(), 0, {}));
    EXPECT_EQ(type.kind().extractContext + u": No DOM Document open", f.LastError());
    // Modify is optional for a registered type, so it is tested before the call.
    if (type.modify) {
      EXPECT_FALSE(type.modify(f, record.get(), true, 0, {}));
      EXPECT_EQ(type.kind().modifyContext + u": No DOM Document open", f.LastError());
    }
    EXPECT_FALSE(type.remove(f, record.get(), 0, {}));
    // Remove reports its own text alone, without the suffix the other three add.
    EXPECT_EQ(type.kind().removeText, f.LastError());
  }
}

} // namespace
