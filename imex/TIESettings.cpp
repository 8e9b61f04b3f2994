/*
 * Keeps the content kinds as bits of one 32-bit mask, bit n for type n.
 */
#include "imex/TIESettings.h"

namespace {
bool InRange(int type) { return type >= 0 && type < kIEDataTypeCount; }
// Shifting by a negative count or by 32 is undefined, so callers check InRange first.
uint32_t Bit(int type) { return uint32_t{1} << type; }
} // namespace

TIESettings::~TIESettings() = default;

void TIESettings::AddDataType(int type) {
  if (InRange(type)) m_types |= Bit(type);
}

void TIESettings::RemoveDataType(int type) {
  if (InRange(type)) m_types &= ~Bit(type);
}

bool TIESettings::HasDataType(int type) const { return InRange(type) && (m_types & Bit(type)) != 0; }

bool TIESettings::HasOnlyThisDataType(int type) const { return InRange(type) && m_types == Bit(type); }
