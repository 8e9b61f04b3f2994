/*
 * Exercises the lock lists of a settings object: menu items by number, and dialog controls under
 * the dialog id that a window handle resolves to. Each test makes its own LocalUnits, locks
 * through it, then compares the yes/no query with the stored list, since the two could drift
 * apart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UnitsTestSupport.h"

namespace {

class Lockdown : public UnitsTest {};

TEST_F(Lockdown, MenuItemsStaySortedWithoutRepeats) {
  LocalUnits u;
  u->LockMenuItem(5);
  u->LockMenuItem(3);
  // The second 5 is dropped on entry, so 5, 3, 5 gives {3, 5}.
  u->LockMenuItem(5);
  EXPECT_EQ((std::vector<UINT>{3, 5}), u->LockedMenuItems());
  EXPECT_TRUE(u->IsMenuItemLocked(5));
  u->UnlockMenuItem(5);
  EXPECT_EQ(std::vector<UINT>{3}, u->LockedMenuItems());
  EXPECT_FALSE(u->IsMenuItemLocked(5));
  u->LockMenuItem(9);
  u->UnlockAllMenuItems();
  EXPECT_TRUE(u->LockedMenuItems().empty());
}

TEST_F(Lockdown, ControlsOfGenericDialogsByDialogId) {
  LocalUnits u;
  TestGenericDialog dialog(101), sameTemplate(101), other(102);
  const HWND h = dialog.GetSafeHwnd();
  u->LockDialogCtrl(h, 1001);
  // Dialog controls keep the repeat in their list, unlike menu items, so one unlock has to remove
  // both copies of 1001.
  u->LockDialogCtrl(h, 1001);
  u->LockDialogCtrl(other.GetSafeHwnd(), 1001);
  EXPECT_TRUE(u->IsDialogCtrlLocked(h, 1001));
  EXPECT_TRUE(u->IsDialogCtrlLocked(sameTemplate.GetSafeHwnd(), 1001)); // one set per dialog id
  EXPECT_FALSE(u->IsDialogCtrlLocked(h, 1002));
  // Locked twice, unlocked once: unlocked, and the dialog's entry goes with its last control.
  u->UnlockDialogCtrl(sameTemplate.GetSafeHwnd(), 1001);
  EXPECT_FALSE(u->IsDialogCtrlLocked(h, 1001));
  EXPECT_EQ(0u, u->LockedDialogCtrls().count(101));
  EXPECT_TRUE(u->IsDialogCtrlLocked(other.GetSafeHwnd(), 1001));
  u->UnlockAllDialogCtrls();
  EXPECT_TRUE(u->LockedDialogCtrls().empty());
  // The lock queries do not look at the supervisor mode or the switches.
  u->LockDialogCtrl(h, 7);
  u->SetSupervisorModeActive(true);
  u->SetSupervisorDialogLockdownActive(false);
  EXPECT_TRUE(u->SupervisorModeActive());
  EXPECT_TRUE(u->IsDialogCtrlLocked(h, 7));
}

TEST_F(Lockdown, OtherWindowsTakeNoPart) {
  LocalUnits u;
  CWnd ordinary;
  u->LockDialogCtrl(ordinary.GetSafeHwnd(), 1001);
  EXPECT_TRUE(u->LockedDialogCtrls().empty());
  EXPECT_FALSE(u->IsDialogCtrlLocked(ordinary.GetSafeHwnd(), 1001));
  auto dialog = std::make_unique<TestGenericDialog>(101);
  const HWND h = dialog->GetSafeHwnd();
  u->LockDialogCtrl(h, 1001);
  // The entry for 101 outlives its window. The later query and unlock can no longer resolve the
  // handle to an id, so 1001 is still stored at the end.
  dialog.reset(); // a handle of no living window
  EXPECT_FALSE(u->IsDialogCtrlLocked(h, 1001));
  u->UnlockDialogCtrl(h, 1001);
  u->LockDialogCtrl(nullptr, 5);
  EXPECT_EQ((std::vector<UINT>{1001}), u->LockedDialogCtrls().at(101));
}

} // namespace
