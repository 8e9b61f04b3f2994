// The job's settings: which kinds of content (EIEDataType) an import or export asks for.
#pragma once

#include <cstdint>

#include "imex/ImexTypes.h"

class IMEX_API TIESettings {
public:
  TIESettings() = default;
  virtual ~TIESettings();

  void RemoveAllDataTypes() { m_types = 0; }
  // Numbers outside 0..31 are ignored.
  void AddDataType(int type);
  void RemoveDataType(int type);
  bool HasDataType(int type) const;
  // True when the settings ask for this type and for nothing else.
  bool HasOnlyThisDataType(int type) const;
  bool IsEmpty() const { return m_types == 0; }

  friend bool operator==(const TIESettings &a, const TIESettings &b) { return a.m_types == b.m_types; }

private:
  uint32_t m_types = 0;
};
