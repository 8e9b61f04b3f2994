// The calling thread's message queue and its pump. Every thread has a queue of its own that
// messages are posted to; a thread peeks at its queue and lets its thread object pump one
// message at a time, which hands the message to the handler the host installed for that
// thread. Nothing here ever blocks: pumping an empty queue returns at once.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/WinTypes.h"

namespace platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;

struct MSG {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// PeekMessageW: leave the message in the queue, or take it out.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// The calling thread's identifier (never 0); the same value for the thread's whole life.
DWORD GetCurrentThreadId();

// Posts a message to the queue of the thread with that identifier. False when no thread with
// that identifier is running.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Looks at the first message of the calling thread's queue whose number lies in
// [filterMin, filterMax] (both 0: any message); copies it to `msg` and, with PM_REMOVE,
// takes it out. False when there is none.
BOOL PeekMessageW(MSG *msg, UINT filterMin, UINT filterMax, UINT removeFlags);

// Receives the messages that the calling thread pumps.
using ThreadMessageHandler = std::function<void(const MSG &)>;

// The thread object of the class library: one per thread, made on first use.
class CWinThread {
public:
  virtual ~CWinThread() = default;
  // Takes the next message of the thread's queue and hands it to the thread's handler
  // (a message without a handler is dropped). FALSE when the queue was empty.
  virtual BOOL PumpMessage();
  // Installs the handler of this thread's messages; returns the previous one.
  ThreadMessageHandler SetMessageHandler(ThreadMessageHandler handler);

private:
  ThreadMessageHandler m_handler;
};

// The calling thread's thread object.
CWinThread *AfxGetThread();

} // namespace platform
