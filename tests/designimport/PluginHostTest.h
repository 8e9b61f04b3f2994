// Tests that run the main entry as a host does: the LandXML plug-in found in the folder it is
// built in, message boxes answered at once; both as they were again after the test.
#pragma once

#include <gtest/gtest.h>

#include "foundation/SystemQueries.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

class PluginHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    _setVarnelExePath(platform::Utf8ToUtf16(MC_PLUGIN_DIR).c_str());
    m_previous = platform::SetMessageBoxHandler([](const std::u16string &, const std::u16string &, UINT) { return 1; });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(m_previous);
    _setVarnelExePath(u"");
  }

private:
  platform::MessageBoxHandler m_previous;
};
