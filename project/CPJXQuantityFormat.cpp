/*
 * Formats project values through whichever units object is installed, falling back to a constant
 * metric formatter that writes bounded text into the caller's buffer.
 */
#include "project/CPJXQuantityFormat.h"

#include <atomic>

#include "foundation/GeoConstants.h"
#include "platform/CString.h"
#include "platform/TextCodec.h"

namespace {

class MetricFormat : public CPJXQuantityFormat {
public:
  int VDistPrecision() const override { return 3; }
  const WCHAR *FormatAngleForEdit(double radians, WCHAR *buffer, int length) const override {
    return Write(radians / geo_radians_per_degree, 4, buffer, length);
  }
  const WCHAR *FormatVDistanceForEdit(double metres, int decimals, WCHAR *buffer, int length) const override {
    return Write(metres, decimals, buffer, length);
  }

private:
  static const WCHAR *Write(double value, int decimals, WCHAR *buffer, int length) {
    if (!buffer || length <= 0) return buffer;
    CString text;
    // Negative decimals become 0, because printf-style formatting treats a negative precision as
    // omitted and would print six.
    text.Format(u"%.*f", decimals < 0 ? 0 : decimals, value);
    platform::WideCopyTruncate(buffer, static_cast<size_t>(length), text.view());
    return buffer;
  }
};

const MetricFormat kMetric;
std::atomic<const CPJXQuantityFormat *> g_installed{nullptr};

} // namespace

const CPJXQuantityFormat &CPJXQuantityFormat::Instance() {
  // Loaded once, so a concurrent SetInstance(nullptr) cannot turn the pointer null between test
  // and use.
  const CPJXQuantityFormat *units = g_installed.load();
  return units ? *units : kMetric;
}

const CPJXQuantityFormat *CPJXQuantityFormat::SetInstance(const CPJXQuantityFormat *units) {
  // A single atomic swap, so concurrent installers each get back the pointer they actually
  // replaced.
  return g_installed.exchange(units);
}
