// A plain vector of the memory library: the standard vector under another name.
#pragma once

#include <vector>

namespace vrx_lib {

template <typename T>
class vlVector : public std::vector<T> {
public:
  using std::vector<T>::vector;
};

} // namespace vrx_lib
