// Converting a design file's alignments as the conversion's alignment step does: the design read
// through the LandXML plug-in (found in the folder it is built in), then its alignment parts
// converted into the project.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "designimport/CIEParsersLoader.h"
#include "designimport/CSOProvider.h"
#include "foundation/SystemQueries.h"
#include "platform/TextCodec.h"

// The result of CSOProvider::ImportAlignments; the design must read with content.
inline int ConvertDesignAlignments(const std::string &path, TIECommonDefinitions &settings, TIEJobOptions &job,
                                   CPJXFile &project, CIECallback *callback) {
  _setVarnelExePath(platform::Utf8ToUtf16(MC_PLUGIN_DIR).c_str());
  CIEData data(settings.m_settings);
  CIEParsersLoader loader;
  const EIEResult read = loader.ImportInTheSameThread(&data, CVrxStringT::FromUtf8(path), eImportDesignXML);
  _setVarnelExePath(u"");
  EXPECT_EQ(read, eIESuccessWithContent);
  CSOProvider provider(&project, &job, &settings, &loader, callback);
  return provider.ImportAlignments(data.GetAlignmentPartsDictionary());
}

// The horizontal alignments of a LandXML design converted into the project.
inline int ConvertDesignHorizontalAlignments(const std::string &path, CPJXFile &project, CIECallback *callback) {
  TIECommonDefinitions settings;
  settings.m_formatCode = 18;
  settings.m_settings.AddDataType(eIEDataHorizontalAlignments);
  TIEJobOptions job;
  return ConvertDesignAlignments(path, settings, job, project, callback);
}
