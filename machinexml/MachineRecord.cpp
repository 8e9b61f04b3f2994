// The non-template parts of the record engine: the control interfaces' key and the registry.
#include "machinexml/MachineRecord.h"

namespace machinexml {

xmldoc::RecordLookup TypeKey(std::initializer_list<const WCHAR *> texts, int index) {
  xmldoc::KeyTest key{u"Type", {}};
  for (const WCHAR *t : texts)
    if (t && *t) key.texts.emplace_back(t); // an empty type finds nothing
  return xmldoc::RecordLookup::Walk(index, {std::move(key)});
}

namespace {
std::vector<RegisteredRecord> &Registry() {
  static std::vector<RegisteredRecord> records;
  return records;
}
} // namespace

const std::vector<RegisteredRecord> &RegisteredRecords() { return Registry(); }

void RegisterRecord(const RegisteredRecord &record) { Registry().push_back(record); }

} // namespace machinexml
