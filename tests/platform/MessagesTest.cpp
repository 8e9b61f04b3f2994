/*
 * Checks that a message box is answered by an installed handler or, with none, by a default button
 * while its text goes to the debug sink, and that posted messages wait in the queue of the thread
 * they name until PumpMessage hands them to that thread's handler. The handlers and the sink
 * capture locals by reference, so they are taken out again before those locals end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Debug.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"

using namespace platform;

namespace {

TEST(MessageBox, HandlerSeesTheBoxAndChoosesTheButton) {
  std::vector<std::u16string> seen;
  UINT seenType = 0;
  MessageBoxHandler previous = SetMessageBoxHandler([&](const std::u16string &text, const std::u16string &caption, UINT type) {
    seen.push_back(caption + u"|" + text);
    seenType = type;
    return IDCANCEL;
  });
  EXPECT_EQ(IDCANCEL, MessageBoxW(u"Could not load x !", nullptr, MB_OK | MB_ICONERROR));
  ASSERT_EQ(1u, seen.size());
  // The null caption reaches the handler as an empty string, hence nothing before the bar.
  EXPECT_EQ(u"|Could not load x !", seen[0]);
  EXPECT_EQ(MB_OK | MB_ICONERROR, seenType);
  SetMessageBoxHandler(previous);
}

TEST(MessageBox, WithoutAHandlerTheTextGoesToTheDebuggerOutputAndTheBoxAnswersAtOnce) {
  SetMessageBoxHandler(nullptr);
  std::u16string out;
  DebugSink previous = SetDebugSink([&](const std::u16string &s) { out += s; });
  EXPECT_EQ(IDOK, MessageBoxW(u"XML_WARNINGS", u"Import", MB_OK | MB_ICONEXCLAMATION));
  EXPECT_EQ(IDYES, MessageBoxW(u"Go on?", nullptr, MB_YESNO));
  SetDebugSink(previous);
  // Each box adds one line; the caption and its colon appear only where a caption was given.
  EXPECT_EQ(u"Import: XML_WARNINGS\nGo on?\n", out);
}

TEST(MessageQueue, PeekLeavesTheMessageAndThePumpHandsItToTheThreadsHandler) {
  CWinThread *thread = AfxGetThread();
  ASSERT_EQ(thread, AfxGetThread());
  std::vector<UINT> handled;
  thread->SetMessageHandler([&](const MSG &m) { handled.push_back(m.message); });

  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(thread->PumpMessage()); // an empty queue never blocks

  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), 0x0400, 7, -1));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), 0xC001, 0, 0));
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(0x0400u, msg.message);
  EXPECT_EQ(7u, msg.wParam);
  EXPECT_EQ(-1, msg.lParam);
  // A filter finds a later message; without PM_REMOVE it stays.
  ASSERT_TRUE(PeekMessageW(&msg, 0xC000, 0xFFFF, PM_NOREMOVE));
  EXPECT_EQ(0xC001u, msg.message);

  while (PeekMessageW(&msg, 0, 0, PM_NOREMOVE)) thread->PumpMessage();
  // The loop's peek removes nothing, so only PumpMessage shortens the queue, and the order of
  // posting is kept.
  EXPECT_EQ((std::vector<UINT>{0x0400, 0xC001}), handled);
  thread->SetMessageHandler(nullptr);
}

TEST(MessageQueue, EachThreadHasItsOwnQueue) {
  DWORD mine = GetCurrentThreadId();
  DWORD other = 0;
  // Starts as true so that the check below passes only if the thread's own peek really returned
  // false.
  bool otherSawMessage = true;
  std::thread t([&] {
    other = GetCurrentThreadId();
    // Posted from another thread into this test thread's queue.
    PostThreadMessageW(mine, 0x0401, 0, 0);
    MSG m{};
    otherSawMessage = PeekMessageW(&m, 0, 0, PM_NOREMOVE);
  });
  // After the join both locals can be read without a race, and the message is already posted.
  t.join();
  EXPECT_NE(0u, other);
  EXPECT_NE(mine, other);
  EXPECT_FALSE(otherSawMessage);
  // The thread has ended: its queue is gone.
  EXPECT_FALSE(PostThreadMessageW(other, 0x0402, 0, 0));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, 0, 0, PM_REMOVE));
  EXPECT_EQ(0x0401u, msg.message);
  EXPECT_FALSE(PeekMessageW(&msg, 0, 0, PM_REMOVE));
}

} // namespace
