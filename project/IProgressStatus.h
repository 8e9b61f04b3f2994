// The host's progress display as the project file reader drives it: a range, a position, a
// step and whether the user asked to cancel.
#pragma once

class IProgressStatus {
public:
  virtual void SetRange(int lower, int upper) = 0;
  virtual void SetPos(int position) = 0;
  virtual void SetStep(int step) = 0;
  virtual void StepIt() = 0;
  // True when the user asked to stop the operation.
  virtual bool IsCancelled() = 0;

protected:
  ~IProgressStatus() = default;
};
