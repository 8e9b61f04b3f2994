// The export run: prepares the data object, checks which content dictionaries the requested
// data types need and hands the data object to the export plug-in's worker thread. The
// system fills none of the layer, data, road-template or localization dictionaries, so a
// request for content ends the run before the exporter starts.
#include "designimport/CSOProvider.h"
#include "platform/WindowMessages.h"

int CSOProvider::Export() {
  m_runState = eConverting;
  int outcome = -1;
  platform::RegisterWindowMessageW(u"EXPORT_DATA_FINISHED");
  const TIESettings &settings = m_settings->m_settings;
  auto any = [this](std::initializer_list<int> types) {
    for (int t : types)
      if (Requested(t)) return true;
    return false;
  };

  m_data = std::make_unique<CIEData>(settings);
  TIEJobInfo info = m_data->GetCopyOfJobInfo();
  m_data->SetJobInfo(info);
  const int type = m_settings->m_importType;

  if (m_settings->m_layerFlag && type != 40 && any({15, 4, 0, 2, 1})) {
    if (m_stop || settings.HasOnlyThisDataType(15)) return 1; // there is no layer dictionary
  }
  m_dataDictionaryWanted = !(m_job && m_job->m_restricted) || Requested(4);
  if (m_dataDictionaryWanted && any({0, 2, 1, 4, 16, 8, 7, 11, 10})) {
    if (settings.HasOnlyThisDataType(4)) return 1;
    m_data->AttachIEDataDictionary(std::make_unique<CIEDataDictionary>());
    if (m_stop) return 1;
  }
  if (any({8, 7, 10})) {
    if (settings.HasOnlyThisDataType(10) || m_stop) return 1; // there is no road-template dictionary
  }
  if (Requested(12)) {
    if (settings.HasOnlyThisDataType(12) || m_stop) return 1;
    m_data->AttachIELocalization(std::make_unique<CIELocalization>());
  }
  auto dataset = std::make_unique<CIEDataset>(info.GetApplication(), 0, false);

  const CIEAlignmentPartsDictionary *parts = m_data->GetAlignmentPartsDictionary();
  if (type != 63) {
    if (any({5, 8}) && parts->GetNumberOfElements(eIEPartHorizontal) >= 1) m_contentFlag = true;
    if (any({6, 8}) && parts->GetNumberOfElements(eIEPartVertical) >= 1) m_contentFlag = true;
  }
  if (any({7, 8}) && parts->GetNumberOfElements(eIEPartCrossSection) >= 1) m_contentFlag = true;
  if (any({0, 2, 1, 3, 16, 8, 11, 13, 14}) && (!m_contentFlag || outcome < 1)) return 1;

  m_data->AddDataset(std::move(dataset));
  m_runState = eLibraryWorks;
  CIEWorkerThread *worker =
      m_loader ? m_loader->StartExportInSeparateThread(m_data.get(), m_settings->m_designPath, EExportType(type))
               : nullptr;
  if (worker) {
    m_exportThread.reset(worker);
    m_exportResult = outcome;
  } else {
    m_data.reset();
  }
  return 1;
}
