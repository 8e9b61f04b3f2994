/*
 * Checks what a surface holds apart from its geometry: type, name, description, file path and
 * lock, plus the starting values of a comparison result. A bare subclass supplies the objects. In
 * the two locking tests a blocked thread shows as a hang in join, not as a failed expectation.
 */
#include "surfaces/CGeoSurfaceImpl.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

class BareSurface : public CGeoSurfaceImpl {
public:
  const WCHAR *GetFileExtension() const override { return u""; }
  void Reset() override {}
  void GridTransform(CGeo7PTrans &) override {}
  int IsAUsefulSurface() const override { return 0; }
};

TEST(SurfaceBase, IdentityAndDefaults) {
  BareSurface s;
  EXPECT_EQ(s.GetSurfaceType(), geosurf_None);
  const CString forty(u'x', 40);
  s.SetName(forty);
  s.SetDescription(u"desc");
  s.SetFilePath(u"C:\\data\\a.tix");
  EXPECT_EQ(s.Name().GetLength(), 40); // kept whole in memory
  BareSurface copy(s);
  EXPECT_EQ(copy.Name(), forty);
  EXPECT_EQ(copy.Description(), CString(u"desc"));
  EXPECT_EQ(copy.FilePath(), CString(u"C:\\data\\a.tix"));
  copy.ResetName();
  copy.ResetDescription();
  copy.ResetFilePath();
  EXPECT_TRUE(copy.Name().IsEmpty() && copy.Description().IsEmpty() && copy.FilePath().IsEmpty());
  // The strings were just emptied, so the name can only come from the assignment.
  copy = s;
  EXPECT_EQ(copy.Name(), forty);

  CGeoSurfaceComparison c;
  EXPECT_EQ(c.m_word1, 0xFFFF);
  EXPECT_EQ(c.m_word2, 0xFFFF);
  for (double v : {c.m_comparedArea, c.m_areaBelow, c.m_areaAbove, c.m_volumeBelow, c.m_volumeAbove, c.m_netVolume})
    EXPECT_EQ(v, 0.0);
}

TEST(SurfaceBase, CopyHasItsOwnLock) {
  BareSurface original;
  original.Lock();
  BareSurface copy(original);
  std::atomic<bool> locked{false};
  // Another thread has to try, because a lock that its owner may take again would let this one
  // through even if both surfaces shared it.
  std::thread t([&] {
    copy.Lock();
    locked = true;
    copy.Unlock();
  });
  t.join();
  EXPECT_TRUE(locked);
  original.Unlock();
}

TEST(SurfaceBase, PairLockInOppositeOrdersDoesNotDeadlock) {
  BareSurface a, b;
  std::thread t1([&] {
    // The lock lasts for one pass, so the two threads contend for both surfaces again and again.
    for (int i = 0; i < 20000; ++i) CGeoSurfacePairLock lock(a, b);
  });
  std::thread t2([&] {
    for (int i = 0; i < 20000; ++i) CGeoSurfacePairLock lock(b, a);
  });
  t1.join();
  t2.join();
  CGeoSurfacePairLock same(a, a); // one surface given twice is locked once
  SUCCEED();
}

} // namespace
