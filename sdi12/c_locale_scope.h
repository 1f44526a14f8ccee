#pragma once
// Numbers on the wire and in the settings file are C-locale ("%+.5f" writes 46.73210 whatever
// the user's locale): this guard switches the calling thread to the C locale for its lifetime,
// so printf- and scanf-style number formats inside it never see a comma decimal point.

class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  void* previous_ = nullptr;  // the thread's locale before (POSIX: its locale_t; Windows: its name)
  int mode_ = 0;              // Windows: the thread's locale mode before
};
