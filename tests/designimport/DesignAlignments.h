// Converting a design file's alignments as the conversion's alignment step does: the design read
// through the LandXML plug-in (found in the folder it is built in), then its alignment parts
// converted into the project.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designimport/CIEParsersLoader.h"
#include "designimport/CSOProvider.h"
#include "foundation/SystemQueries.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"

// The result of CSOProvider::ImportAlignments; the design must read with content. `readTexts`, where
// given, gets the texts the reader gave on the design.
inline int ConvertDesignAlignments(const std::string &path, TIECommonDefinitions &settings, TIEJobOptions &job,
                                   CPJXFile &project, CIECallback *callback,
                                   std::vector<std::string> *readTexts = nullptr) {
  _setVarnelExePath(platform::Utf8ToUtf16(MC_PLUGIN_DIR).c_str());
  CIEData data(settings.m_settings);
  CIEParsersLoader loader;
  const EIEResult read = loader.ImportInTheSameThread(&data, CVrxStringT::FromUtf8(path), eImportDesignXML);
  _setVarnelExePath(u"");
  EXPECT_EQ(read, eIESuccessWithContent);
  if (readTexts)
    for (int i = 0; i < data.GetNumberOfMessages(); ++i) readTexts->push_back(data.GetMessageAt(i).ToUtf8());
  CSOProvider provider(&project, &job, &settings, &loader, callback);
  return provider.ImportAlignments(data.GetAlignmentPartsDictionary());
}

// The texts a conversion sends to the host.
struct AlignmentTexts : CIECallback {
  std::vector<std::string> texts;
  void operator()(CIEMessageDefs *m) override {
    if (m->kind == eMsgText) texts.push_back(m->text.ToUtf8());
  }
};

// A design file's horizontal alignments alone converted as the main entry converts them; the
// result of CSOProvider::ImportAlignments.
inline int ConvertHorizontalAlignments(const std::string &path, CPJXFile &project, AlignmentTexts &texts) {
  TIECommonDefinitions settings;
  settings.m_formatCode = 18;
  settings.m_settings.AddDataType(eIEDataHorizontalAlignments);
  TIEJobOptions job;
  return ConvertDesignAlignments(path, settings, job, project, &texts);
}

// The road written to a road file at `path` and read back into `back`; false where either fails
// or the road read back has another number of elements.
inline bool ReadBackRoad(CGeoRoad &road, const std::u16string &path, CGeoRoad &back) {
  georoad_Error error = georoad_NoError;
  return road.Write(path.c_str(), &error) == 1 && back.Read(path.c_str(), &error) == 1 &&
         back.NumberHorizontalElements() == road.NumberHorizontalElements();
}
