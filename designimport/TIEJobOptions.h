// The two records the import facade builds for one run and hands to the provider: the
// settings record (the design, its format and the kinds of content asked for) and the job
// record (import or export, and the fields the library's job model carries).
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "imex/CVrxStringT.h"
#include "imex/TIEJob.h"
#include "imex/TIESettings.h"

// The settings record of one run.
class TIECommonDefinitions {
public:
  TIECommonDefinitions() = default;
  virtual ~TIECommonDefinitions() = default;

  int m_first = 2;
  CVrxStringT m_designPath;        // set by CIEImport::ReadFromFile
  int m_second = 0;
  int m_formatCode = 0;            // 10 for import type 4, 18 for 18, else 73
  int m_distUnitsCode = 26;        // handed to the job information (26 means the default units)
  uint8_t m_byte = 0;
  TIESettings m_settings;          // the data types asked for
  EImportType m_importType = static_cast<EImportType>(0);
  uint8_t m_unset = 0;
  uint8_t m_layerFlag = 1;         // read by the export run
  uint8_t m_flag2 = 1;
  uint8_t m_flag3 = 1;
};

// The job record of one run. The run reads only the mode and the restricted flag; the other
// fields are carried for the library's job model.
class TIEJobOptions {
public:
  enum EMode : int { eExport = 0, eImport = 5 };

  TIEJobOptions() = default;
  // Member-wise copies; the export-list map is not copied.
  TIEJobOptions(const TIEJobOptions &other) { CopyFrom(other); }
  TIEJobOptions &operator=(const TIEJobOptions &other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  virtual ~TIEJobOptions() = default;

  // The modes 1, 3 and 5 are imports.
  bool IsImport() const { return m_mode == 1 || m_mode == 3 || m_mode == 5; }
  // Back to the values of a new record.
  void Reset() {
    CopyFrom(TIEJobOptions());
    m_exportLists.clear();
  }

  int m_first = 0;
  int m_mode = eImport;
  CVrxStringT m_text1;
  CVrxStringT m_text2;
  uint8_t m_restricted = 0; // while 0 the run treats layers and data dictionaries as wanted
  int m_int1 = 0;
  int m_int2 = 0;
  uint8_t m_options[12] = {};
  std::vector<TIEJobEntry> m_list1;
  std::vector<TIEJobEntry> m_list2;
  uint8_t m_afterLists = 1;
  uint8_t m_tail[9] = {};
  std::map<TIEJobExportList::EDataType, std::unique_ptr<TIEJobExportList>> m_exportLists;

private:
  void CopyFrom(const TIEJobOptions &o) {
    m_first = o.m_first;
    m_mode = o.m_mode;
    m_text1 = o.m_text1;
    m_text2 = o.m_text2;
    m_restricted = o.m_restricted;
    m_int1 = o.m_int1;
    m_int2 = o.m_int2;
    std::copy(std::begin(o.m_options), std::end(o.m_options), m_options);
    m_list1 = o.m_list1;
    m_list2 = o.m_list2;
    m_afterLists = o.m_afterLists;
    std::copy(std::begin(o.m_tail), std::end(o.m_tail), m_tail);
  }
};
