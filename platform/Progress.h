// The progress bar control that long operations report to: a range and a position.
// The host (or a test) derives from it to show or record progress; the base keeps the values.
#pragma once

class CProgressCtrl {
public:
  virtual ~CProgressCtrl() = default;
  virtual void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  virtual void SetRange32(int lower, int upper) { m_lower = lower; m_upper = upper; }
  // Sets the position and returns the previous one.
  virtual int SetPos(int pos) { int previous = m_pos; m_pos = pos; return previous; }
  void GetRange(int &lower, int &upper) const { lower = m_lower; upper = m_upper; }
  int GetPos() const { return m_pos; }

private:
  int m_lower = 0;
  int m_upper = 100;
  int m_pos = 0;
};
