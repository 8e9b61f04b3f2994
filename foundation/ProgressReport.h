// A progress control moved by the library's percentage callbacks (int (void *user, double
// percent)): the percentage clamped to 0..100 and cut to a whole percent, passed to the control
// only when that changes its position; a percentage that is not a number is ignored. It never
// asks the operation to stop.
#pragma once

#include "platform/Progress.h"

class CProgressReport {
public:
  // Reports to the control (may be null: nothing is reported).
  explicit CProgressReport(CProgressCtrl *control) : m_control(control) {}

  void Report(double percent) {
    if (!m_control || percent != percent) return;
    const int position = static_cast<int>(percent < 0 ? 0 : percent > 100 ? 100 : percent);
    if (position == m_last) return;
    m_control->SetPos(position);
    m_last = position;
  }

  // The callback form; `user` is a CProgressReport. Always 1: go on.
  static int Callback(void *user, double percent) {
    static_cast<CProgressReport *>(user)->Report(percent);
    return 1;
  }

private:
  CProgressCtrl *m_control;
  int m_last = -1; // no position given yet
};
