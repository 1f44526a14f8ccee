#include <clocale>
#include <cstdlib>
#include <cstring>

#include "sdi12/c_locale_scope.h"

// The thread gets a locale of its own for the scope, so other threads keep theirs.
CLocaleScope::CLocaleScope() {
  mode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  if (const char* current = std::setlocale(LC_ALL, nullptr)) previous_ = _strdup(current);
  std::setlocale(LC_ALL, "C");
}

CLocaleScope::~CLocaleScope() {
  if (previous_ != nullptr) {
    std::setlocale(LC_ALL, static_cast<const char*>(previous_));
    std::free(previous_);
  }
  if (mode_ > 0) _configthreadlocale(mode_);
}
