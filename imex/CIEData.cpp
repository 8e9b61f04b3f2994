/*
 * Sets up a job's data object with its own copy of the settings and two empty dictionaries, and
 * bounds-checks message lookups.
 */
#include "imex/CIEData.h"

std::atomic<bool> CIEData::m_bStopProcess{false};

CIEData::CIEData(const TIESettings &settings)
    : m_settings(settings), m_draw(std::make_unique<CIEDrawDictionary>()),
      m_parts(std::make_unique<CIEAlignmentPartsDictionary>()) {}

CIEData::~CIEData() = default;

CVrxStringT CIEData::GetMessageAt(int index) const {
  if (index < 0 || index >= GetNumberOfMessages()) return {};
  return m_messages[static_cast<size_t>(index)];
}
