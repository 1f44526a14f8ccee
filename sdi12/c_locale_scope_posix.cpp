/*
 * Switches only the calling thread to the C locale with uselocale, and restores its earlier locale
 * on destruction.
 */
#include <clocale>
#include <locale.h>

#include "sdi12/c_locale_scope.h"

CLocaleScope::CLocaleScope() {
  // Created once for every scope; if newlocale fails, previous_ stays null, so nothing is switched
  // or restored.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c != static_cast<locale_t>(nullptr)) previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope() {
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}
