// The project's string tables (point descriptions, extended-code formats and code values), the
// export form of extended codes, the name checks, the quick-code list, the drilled depth in
// point codes and the laser transmitter stations.
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/TextCodec.h"
#include "project/CPJXFile.h"
#include "project/ProjectTimes.h"
#include "units/CQuantityUnits.h"

namespace {

// The decimal number at the start of the text (blanks before it skipped), read in the "C"
// locale; 0 when there is none.
double LeadingNumber(const CString &text) {
  // Created once, on the first call, and kept for the life of the process. Under the user's locale
  // a decimal comma could be expected, and "2.5" would then be read as 2.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const std::string utf8 = text.ToUtf8();
  // strtod_l stops at the first character that does not fit, so "12.5 m" gives 12.5. If the locale
  // could not be created, every text reads as 0.
  return c ? strtod_l(utf8.c_str(), nullptr, c) : 0.0;
}

// The character position of the first occurrence of the token in the format; -1 when none.
int TokenPosition(const WCHAR *format, const WCHAR *token) { return format ? CString(format).Find(token) : -1; }

// Extended-code format tokens: five characters a field.
constexpr int kFieldWidth = 5;

} // namespace

// ---------------------------------------------------------------------------------------------
// String tables.

CPJXFile::StringTable &CPJXFile::Table(uint16_t table) {
  // Tables appear on demand: asking for table 5 when 3 exist makes 6. Growth can move the tables,
  // so a reference from an earlier call must not be used after it.
  if (m_stringTables.size() <= table) m_stringTables.resize(static_cast<size_t>(table) + 1);
  return m_stringTables[table];
}

uint16_t CPJXFile::AddPointExtendedCode(uint16_t table, const WCHAR *text, uint64_t time) {
  Guard guard(m_lock);
  StringTable &t = Table(table);
  m_modified = 1;
  // An empty text is never stored; it only resets what LastPtExtendedCode reports for this table.
  if (!text || !*text) {
    t.lastValue.Empty();
    return pjxfile_None;
  }
  time = pjxfile_TimeOrNow(time);
  const CString key(text);
  uint16_t index;
  auto found = t.lookup.find(key);
  if (found == t.lookup.end()) {
    // An index is a u16 and 0xFFFF means none: a full table takes no further texts.
    if (t.texts.size() >= pjxfile_None) return pjxfile_None;
    // The index is the text's position in texts, so the third new text gets 2. Both containers
    // must gain the entry together, since StringTableText reads one and the look-ups by text the
    // other.
    index = static_cast<uint16_t>(t.texts.size());
    t.texts.push_back(key);
    t.lookup.emplace(key, StringEntry{index, time});
  } else {
    index = found->second.index;
    // A known text keeps its index, and its time only moves forward: 100 followed by 80 stays 100.
    found->second.time = std::max(found->second.time, time);
  }
  t.lastValue = key;
  return index;
}

vrx_lib::vlVector<CString> CPJXFile::GetPointDescriptions() const {
  vrx_lib::vlVector<CString> out;
  // Table 0 holds the descriptions and is read without a size check, so it must exist before this
  // call. The result follows the order of lookup, not the index order.
  for (const auto &entry : m_stringTables[0].lookup) out.push_back(entry.first);
  return out;
}

vrx_lib::vlVector<CString> CPJXFile::GetExtendedPointCodes(uint16_t field) const {
  vrx_lib::vlVector<CString> out;
  // The codes of a field lie two tables further on, field 0 in table 2. Fields without a table
  // give an empty list.
  const size_t table = static_cast<size_t>(field) + 2;
  if (table < m_stringTables.size())
    for (const auto &entry : m_stringTables[table].lookup) out.push_back(entry.first);
  return out;
}

// The pointer leads into the table's lastValue and is good only until that table changes.
const WCHAR *CPJXFile::LastPtExtendedCode(uint16_t field) const {
  const size_t table = static_cast<size_t>(field) + 2;
  return table < m_stringTables.size() ? m_stringTables[table].lastValue.GetString() : u"";
}

const WCHAR *CPJXFile::StringTableText(uint16_t table, uint16_t index) const {
  // Unknown indices give an empty text, not null. That covers pjxfile_None as well, because a full
  // table ends at index 0xFFFE.
  if (table >= m_stringTables.size() || index >= m_stringTables[table].texts.size()) return u"";
  return m_stringTables[table].texts[index];
}

uint64_t CPJXFile::StringTableTime(uint16_t table, const WCHAR *text) const {
  if (table >= m_stringTables.size()) return 0;
  const auto found = m_stringTables[table].lookup.find(CString(text));
  // 0 means that the text is not in the table.
  return found == m_stringTables[table].lookup.end() ? 0 : found->second.time;
}

const WCHAR *CPJXFile::FormatExtendedCodeForExport(const WCHAR *format, const std::vector<CString> &codes, int field,
                                                   CString &out) {
  out.Empty();
  if (field < 0 || static_cast<size_t>(field) >= codes.size()) return out;
  out = codes[static_cast<size_t>(field)];
  if (!format || !*format) return out;
  const CQuantityUnits &units = *CQuantityUnits::Instance();
  WCHAR buffer[65] = {};
  // Each field takes five characters of the format, so field 2 starts at 10. A value is converted
  // only if the first token of its sort stands exactly there; other values go out as entered.
  const int at = kFieldWidth * field;
  if (TokenPosition(format, u"%06") == at) {
    out = units.FormatVDistanceForEdit(LeadingNumber(out), units.VDistPrecision(), buffer, 65);
    return out;
  }
  int angle = TokenPosition(format, u"%07");
  // "%08" is looked for only when "%07" is absent. If neither is found, angle stays -1, which
  // can't equal at since field is not negative.
  if (angle < 0) angle = TokenPosition(format, u"%08");
  if (angle == at) out = units.FormatAngleForEdit(LeadingNumber(out), buffer, 65);
  return out;
}

vrx_lib::vlVector<CString> CPJXFile::GetControlPointDescriptions() const {
  // The set drops repeated descriptions and returns the rest sorted.
  std::set<CString> descriptions;
  geotrans_CalibrationPoint point{};
  for (int i = 0; i < m_transformation.NumberOfPoints(); ++i)
    if (m_transformation.GetNthPoint(i, &point) && point.description[0]) descriptions.insert(point.description);
  return vrx_lib::vlVector<CString>(descriptions.begin(), descriptions.end());
}

bool CPJXFile::IsControlPointNameUnique(CString name) const {
  geotrans_CalibrationPoint point{};
  // Case is ignored, so "BASE" clashes with "base". A point's own present name counts as taken
  // too.
  for (int i = 0; i < m_transformation.NumberOfPoints(); ++i)
    if (m_transformation.GetNthPoint(i, &point) && platform::WideCompareNoCase(point.name, name) == 0) return false;
  return true;
}

CPJXQuickCode *CPJXFile::QuickCode(uint16_t index) {
  return index < m_quickCodes.size() ? &m_quickCodes[index] : nullptr;
}

double CPJXFile::ExtractDrilledDepthData(const WCHAR *format, const std::vector<CString> *values, uint16_t layer) {
  Guard guard(m_lock);
  const int at = TokenPosition(format, u"%06");
  if (at < 0 || !values || !LayerExists(layer)) return 0.0;
  // Position over width gives the field: a "%06" at 10 means the third value. A missing token,
  // value or layer yields 0, the same as a depth of 0.
  const size_t field = static_cast<size_t>(at / kFieldWidth);
  return field < values->size() ? LeadingNumber((*values)[field]) : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Laser transmitter stations.

void CPJXFile::SetOvaroStationData(const std::vector<COvaroTransmitterParams> &stations) {
  // The given list replaces all earlier stations; nothing is merged.
  m_stations = stations;
  m_modified = 1;
}

int CPJXFile::TransmitterOnChannel(unsigned int channel) const {
  return COvaroTransmitterParams::TransmitterOnChannel(m_stations, channel);
}
