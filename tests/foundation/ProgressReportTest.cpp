// The percentage callback that moves a progress control: clamped to 0..100, whole percents,
// passed on only when the position changes, and never a request to stop.
#include "foundation/ProgressReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct RecordingBar : CProgressCtrl {
  int SetPos(int pos) override {
    positions.push_back(pos);
    return CProgressCtrl::SetPos(pos);
  }
  std::vector<int> positions;
};

TEST(CProgressReport, ClampedWholePercentsOnlyWhenTheyChange) {
  RecordingBar bar;
  CProgressReport report(&bar);
  for (double percent : {-5.0, 0.0, 0.4, 12.9, 12.2, std::nan(""), 99.99, 150.0, 1e300, 100.0})
    EXPECT_EQ(CProgressReport::Callback(&report, percent), 1) << percent;
  EXPECT_EQ(bar.positions, (std::vector<int>{0, 12, 99, 100}));

  CProgressReport none(nullptr);
  EXPECT_EQ(CProgressReport::Callback(&none, 50.0), 1);
}

} // namespace
