// Support for the units tests: a fixture that starts every test from the defaults (no
// process-wide instance, the English host strings, the "C" locale, an empty registry store in
// memory), a local settings object that removes itself, and text helpers.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <numbers>
#include <string>

#include "platform/Application.h"
#include "platform/HostStrings.h"
#include "platform/Registry.h"
#include "platform/Window.h"
#include "units/CQuantityUnits.h"

class UnitsTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    CQuantityUnits::DestroyInstance();
    platform::ResetHostStrings();
    platform::SetApplicationName(nullptr);
    platform::RegistrySetInMemory(true);
    std::setlocale(LC_ALL, "C");
  }
};

// A local settings object for one test.
class LocalUnits {
public:
  LocalUnits() : m_p(CQuantityUnits::LocalInstance()) {}
  ~LocalUnits() { CQuantityUnits::DestroyLocalInstance(m_p); }
  LocalUnits(const LocalUnits &) = delete;
  LocalUnits &operator=(const LocalUnits &) = delete;
  CQuantityUnits *operator->() const { return m_p; }
  CQuantityUnits &operator*() const { return *m_p; }
  CQuantityUnits *get() const { return m_p; }

private:
  CQuantityUnits *m_p;
};

// A generic dialog of the host's user interface, with its dialog id.
class TestGenericDialog : public CWnd, public IGenericDialog {
public:
  explicit TestGenericDialog(WORD id) : m_id(id) { CreateHeadless(CRect(0, 0, 10, 10), CRect(0, 0, 10, 10)); }
  WORD GetDialogId() const override { return m_id; }

private:
  WORD m_id;
};

inline std::string U8(const std::u16string &s) { return CString(s).ToUtf8(); }
inline std::string U8(const WCHAR *s) { return CString(s).ToUtf8(); }

// Degrees, minutes and seconds as radians.
inline double Dms(double degrees, double minutes = 0, double seconds = 0) {
  return (degrees + minutes / 60 + seconds / 3600) * std::numbers::pi / 180;
}
