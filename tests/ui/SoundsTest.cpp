#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/Sounds.h"

namespace {

TEST(Sounds, EachFunctionPlaysItsSoundOfTheHostModule) {
  RecordingSoundOutput output;
  {
    SoundModule module;
    _successbeep();
    _successbeep2();
    _failurebeep();
    _dingdong();
    _play_sound_resource(u"NONE"); // a sound the module lacks: ignored
  }
  EXPECT_EQ((std::vector<std::u16string>{u"uix04:SUCCESS", u"uix04:SUCCESS2", u"uix04:FAILURE", u"uix04:DOORBELL"}),
            output.Played());
  _failurebeep(); // the module is not loaded any more: ignored
  EXPECT_EQ(4u, output.Played().size());
}

} // namespace
