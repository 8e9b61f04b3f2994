/*
 * Keeps a message queue for each thread that uses this code, and a registry through which other
 * threads find it by identifier. Posting looks the queue up and appends to it; peeking and pumping
 * work on the calling thread's own queue. The registry and each queue have separate mutexes, and
 * posting releases the first before taking the second.
 */
#include "platform/MessageQueue.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

struct Queue {
  std::mutex mutex;
  std::deque<MSG> messages;
};

// The queues of the running threads by identifier. A thread enters on first use and leaves
// when it ends, so a message posted to an ended thread is refused.
std::mutex &RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<DWORD, std::shared_ptr<Queue>> &Registry() {
  static std::map<DWORD, std::shared_ptr<Queue>> r;
  return r;
}

struct ThreadState {
  DWORD id;
  // Shared with the registry, so a poster that has already fetched the queue can still use it if
  // the thread ends meanwhile.
  std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  CWinThread thread;
  ThreadState() {
    static std::atomic<DWORD> next{1};
    id = next.fetch_add(1);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry()[id] = queue;
  }
  ~ThreadState() {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(id);
  }
};

// The first call on a thread registers it; until then no identifier leads to its queue.
ThreadState &Current() {
  thread_local ThreadState state;
  return state;
}

bool Matches(const MSG &m, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

} // namespace

DWORD GetCurrentThreadId() { return Current().id; }

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(threadId);
    if (it == Registry().end()) return FALSE;
    queue = it->second;
  }
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->messages.push_back(MSG{message, wParam, lParam});
  return TRUE;
}

BOOL PeekMessageW(MSG *msg, UINT filterMin, UINT filterMax, UINT removeFlags) {
  Queue &queue = *Current().queue;
  std::lock_guard<std::mutex> lock(queue.mutex);
  for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
    if (!Matches(*it, filterMin, filterMax)) continue;
    if (msg) *msg = *it;
    // Erasing invalidates the iterator, which is harmless only because the function returns before
    // the loop advances it.
    if (removeFlags & PM_REMOVE) queue.messages.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL CWinThread::PumpMessage() {
  MSG msg{};
  // The queue's lock is released when this call returns, so the handler may itself post to or peek
  // at the same queue.
  if (!PeekMessageW(&msg, 0, 0, PM_REMOVE)) return FALSE;
  // A copy of the handler: the handler may replace itself while it runs.
  ThreadMessageHandler handler = m_handler;
  if (handler) handler(msg);
  return TRUE;
}

ThreadMessageHandler CWinThread::SetMessageHandler(ThreadMessageHandler handler) {
  ThreadMessageHandler previous = std::move(m_handler);
  m_handler = std::move(handler);
  return previous;
}

CWinThread *AfxGetThread() { return &Current().thread; }

} // namespace platform
