// The supervisor lock-down of the units settings: locked controls of generic dialogs and
// locked menu items.
#include <algorithm>

#include "units/CQuantityUnits.h"

// Writes `id` only when it returns true, so callers test the result before reading their
// uninitialised variable. A window that is not an IGenericDialog has no id and so can hold no
// locks.
bool CQuantityUnits::DialogIdOf(HWND dialog, WORD &id) {
  const auto *generic = dynamic_cast<const IGenericDialog *>(CWnd::FromHandle(dialog));
  if (!generic) return false;
  id = generic->GetDialogId();
  return true;
}

bool CQuantityUnits::IsDialogCtrlLocked(HWND dialog, UINT controlId) const {
  WORD id;
  if (!DialogIdOf(dialog, id)) return false;
  const auto it = m_lockedDialogCtrls.find(id);
  return it != m_lockedDialogCtrls.end() && std::find(it->second.begin(), it->second.end(), controlId) != it->second.end();
}

void CQuantityUnits::LockDialogCtrl(HWND dialog, UINT controlId) {
  WORD id;
  // Keyed by dialog id, not by window, so a lock holds for every dialog with that id. Locking
  // twice stores the control twice.
  if (DialogIdOf(dialog, id)) m_lockedDialogCtrls[id].push_back(controlId);
}

void CQuantityUnits::UnlockDialogCtrl(HWND dialog, UINT controlId) {
  WORD id;
  if (!DialogIdOf(dialog, id)) return;
  const auto it = m_lockedDialogCtrls.find(id);
  if (it == m_lockedDialogCtrls.end()) return;
  // Removes all equal entries, so one unlock undoes repeated locks.
  std::erase(it->second, controlId);
  // Keeps dialogs without locks out of the map.
  if (it->second.empty()) m_lockedDialogCtrls.erase(it);
}

void CQuantityUnits::UnlockAllDialogCtrls() { m_lockedDialogCtrls.clear(); }

bool CQuantityUnits::IsMenuItemLocked(UINT id) const {
  return std::find(m_lockedMenuItems.begin(), m_lockedMenuItems.end(), id) != m_lockedMenuItems.end();
}

void CQuantityUnits::LockMenuItem(UINT id) {
  m_lockedMenuItems.push_back(id);
  // std::unique drops only adjacent duplicates, hence the sort: 3, 5 plus 3 becomes 3, 3, 5, then
  // 3, 5.
  std::sort(m_lockedMenuItems.begin(), m_lockedMenuItems.end());
  m_lockedMenuItems.erase(std::unique(m_lockedMenuItems.begin(), m_lockedMenuItems.end()), m_lockedMenuItems.end());
}

void CQuantityUnits::UnlockMenuItem(UINT id) { std::erase(m_lockedMenuItems, id); }

void CQuantityUnits::UnlockAllMenuItems() { m_lockedMenuItems.clear(); }
