// The data object of one import or export job: the settings it was made for (what content the
// job asks for), the job information, the datasets and the dictionaries. An importer fills
// it; the design import reads it and deletes it, which ends the job.
//
// Ownership: the data object owns everything added or attached to it. Every object of this
// library has its code in this library, so the data object outlives the plug-in that filled it.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "imex/CIEDataset.h"
#include "imex/CIEDictionaries.h"
#include "imex/CIEOwnedList.h"
#include "imex/TIEJob.h"
#include "imex/TIESettings.h"

class IMEX_API CIEData {
public:
  explicit CIEData(const TIESettings &settings);
  virtual ~CIEData();
  CIEData(const CIEData &) = delete;
  CIEData &operator=(const CIEData &) = delete;

  const TIESettings &GetSettings() const { return m_settings; }

  TIEJobInfo GetCopyOfJobInfo() const { return m_jobInfo; }
  void SetJobInfo(const TIEJobInfo &info) { m_jobInfo = info; }

  CIEDataset *AddDataset(std::unique_ptr<CIEDataset> dataset) { return m_datasets.Add(std::move(dataset)); }
  int GetNumberOfDatasets() const { return m_datasets.Size(); }
  // The dataset at the index; null outside the list.
  CIEDataset *GetDatasetAt(int index) const { return m_datasets.At(index); }

  // The drawing and alignment parts dictionaries always exist (empty at first).
  CIEDrawDictionary *GetDrawDictionary() const { return m_draw.get(); }
  CIEAlignmentPartsDictionary *GetAlignmentPartsDictionary() const { return m_parts.get(); }
  // The data dictionary and the localization exist once attached (null before); attaching
  // replaces (and deletes) the one attached before.
  void AttachIEDataDictionary(std::unique_ptr<CIEDataDictionary> dictionary) { m_dataDictionary = std::move(dictionary); }
  CIEDataDictionary *GetDataDictionary() const { return m_dataDictionary.get(); }
  void AttachIELocalization(std::unique_ptr<CIELocalization> localization) { m_localization = std::move(localization); }
  CIELocalization *GetLocalization() const { return m_localization.get(); }

  // Texts for the host from the importer: why it refused the design, or what of the design it
  // could not use. The design import passes each on as a text message.
  void AddMessage(const CVrxStringT &text) { m_messages.push_back(text); }
  int GetNumberOfMessages() const { return static_cast<int>(m_messages.size()); }
  // The text at the index; an empty text outside the list.
  CVrxStringT GetMessageAt(int index) const;

  // The process-wide stop request: a running importer or exporter checks it and ends early
  // with eIEStopped. Whoever sets it clears it again after the run.
  static std::atomic<bool> m_bStopProcess;

private:
  TIESettings m_settings;
  TIEJobInfo m_jobInfo;
  CIEOwnedList<CIEDataset> m_datasets;
  std::unique_ptr<CIEDrawDictionary> m_draw;
  std::unique_ptr<CIEAlignmentPartsDictionary> m_parts;
  std::unique_ptr<CIEDataDictionary> m_dataDictionary;
  std::unique_ptr<CIELocalization> m_localization;
  std::vector<CVrxStringT> m_messages;
};
