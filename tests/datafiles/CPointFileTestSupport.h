// Shared by the point file's tests: a progress control that keeps every position it is given.
#pragma once

#include <vector>

#include "platform/Progress.h"

class PointFileRecordingProgress : public CProgressCtrl {
public:
  int SetPos(int pos) override {
    positions.push_back(pos);
    return CProgressCtrl::SetPos(pos);
  }
  std::vector<int> positions;
};
