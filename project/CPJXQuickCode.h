// One entry of the project's quick-code list: a code text with its attribute texts, as points
// carry codes, and two values kept and stored with it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"

class CPJXQuickCode {
public:
  CString Code;               // the quick code itself
  CString Text1;              // first attribute text
  CString Text2;              // second attribute text
  std::vector<CString> Texts; // further attribute texts, in order
  uint16_t CodeValue1 = 0xFFFF;
  uint16_t CodeValue2 = 0;
};
