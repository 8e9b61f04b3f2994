// Fuzz target: the machine configuration document. A mutated document is loaded; the headers of
// its first machines are read (by position and by name) and modified; every registered record
// kind is extracted at positions 0 to 2 under each of those machines and under the root, the
// first record read is modified with what was read and one is removed; the as-built update
// parameters are read and written back; the element operations and the text selection run;
// what is left must write out and load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzChecks.h"
#include "machinexml/AsBuiltUpdateParameters.h"
#include "machinexml/MachineRecord.h"

namespace {

void ExerciseRecords(CXMLMachineFile &doc, const IXMLDOMNodePtr &parent, bool create) {
  for (const machinexml::RegisteredRecord &type : machinexml::RegisteredRecords()) {
    std::shared_ptr<void> first;
    for (int index = 0; index < 3; ++index) {
      std::shared_ptr<void> record = type.make();
      if (type.extract(doc, record.get(), index, parent) && !first) first = record;
    }
    if (first && type.modify) type.modify(doc, first.get(), create, 0, parent);
    type.remove(doc, type.make().get(), 1, parent);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  CXMLMachineFile doc;
  if (!doc.ReadFromString(CString::FromUtf8(bytes))) return 0;
  const bool create = size % 2 == 0;

  for (int k = 0; k < 2; ++k) {
    XMLMachine header;
    if (!doc.ExtractHeader(header, k)) continue;
    XMLMachine byName;
    byName.Name = header.Name;
    doc.ExtractHeader(byName, true);
    ExerciseRecords(doc, {}, create);
    AsBuiltUpdateParameters asBuilt;
    if (doc.ExtractRecord(asBuilt) && create) doc.ModifyRecord(asBuilt);
    CString type;
    doc.ExtractStringElement(u"Type", type, 0);
    doc.ModifyIntElement(u"SetPointIndex", 2, create, 1);
    doc.RemoveElement(u"CurrentControlType", 0);
    doc.ModifyHeader(header, header.Name);
  }
  ExerciseRecords(doc, doc.CurrentMachine() ? doc.CurrentMachine().Parent() : IXMLDOMNodePtr(), create);
  doc.SelectTextNodes(u"Machine/Type");
  if (size % 3 == 0) doc.CreateHeader(XMLMachine());

  CheckWritesOutAndLoadsAgain(doc);
  return 0;
}
