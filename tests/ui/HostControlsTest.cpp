#include <gtest/gtest.h>

#include <thread>

#include "ui/HostControls.h"

namespace {

TEST(HostControls, AccessorsReadAndWriteTheirMembers) {
  CV55Edit edit;
  ASSERT_TRUE(edit.CreateHeadless(CRect(0, 0, 10, 10), CRect(0, 0, 10, 10)));
  auto *units = reinterpret_cast<CQuantityUnits *>(&edit); // any address: the control never uses it
  edit.SetUnits(units);
  EXPECT_EQ(units, edit.Units());
  edit.Show(true);
  EXPECT_TRUE(edit.IsWindowVisible());
  edit.Hide();
  EXPECT_FALSE(edit.IsWindowVisible());
  edit.Show(true);
  edit.Show(false);
  EXPECT_FALSE(edit.IsWindowVisible());

  // The host's button fills its members; the accessors hand them out.
  struct HostButton : CV55BitmapButton {
    HostButton() {
      m_bitmapButtonEnabled = true;
      m_rect = CRect(1, 2, 3, 4);
      m_radius = 6;
      m_backgroundColour = RGB(1, 2, 3);
      m_lButtonDownStartTime = 4000000000u;
      m_buttons.Add(this);
    }
    // Whether the calling thread could take the bitmap lock now (it lets go at once).
    bool BitmapLockFree() {
      if (!m_bitmapLock.TryLock()) return false;
      m_bitmapLock.Unlock();
      return true;
    }
  } button;
  EXPECT_TRUE(button.IsBitmapButtonEnabled());
  button.EnableTransparencyUpdate(1);
  button.EnableStretching(2);
  EXPECT_EQ(1, button.IsTransparencyUpdateEnabled());
  EXPECT_EQ(2, button.IsStretchingEnabled());
  EXPECT_EQ(CRect(1, 2, 3, 4), button.Rect());
  button.Rect().left = 0;
  EXPECT_EQ(0, button.Rect().left);
  EXPECT_EQ(6, button.Radius());
  EXPECT_EQ(RGB(1, 2, 3), button.BackgroundColor());
  EXPECT_EQ(4000000000u, button.OnLButtonDownStartTime());
  ASSERT_EQ(1, button.Buttons().GetSize());
  EXPECT_EQ(&button, button.Buttons()[0]);
  EXPECT_TRUE(button.Bitmap()->CreateCompatibleBitmap(nullptr, 2, 2));

  // The bitmap lock keeps another thread out until it is unlocked.
  button.LockBitmap();
  bool free = true;
  std::thread([&] { free = button.BitmapLockFree(); }).join();
  EXPECT_FALSE(free);
  button.UnlockBitmap();
  std::thread([&] { free = button.BitmapLockFree(); }).join();
  EXPECT_TRUE(free);

  CV55GenericDlg dialog;
  EXPECT_FALSE(dialog.GetNumericCtlFont().GetSafeHandle());
  EXPECT_TRUE(dialog.GetNumericCtlFont().CreatePointFont(120, u"Arial"));
}

} // namespace
