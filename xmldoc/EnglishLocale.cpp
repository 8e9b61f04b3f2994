/*
 * Lends callers one shared locale handle, which they must not free.
 */
#include "xmldoc/EnglishLocale.h"

namespace xmldoc {

locale_t EnglishLocale() {
  // Initialised once, even when first calls race.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

} // namespace xmldoc
