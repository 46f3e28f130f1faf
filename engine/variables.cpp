#include "engine/variables.h"

#include <cstdio>

#include "engine/expression_value.h"
#include "platform/system/clock.h"

namespace {

KSTVariableChangedNotifier& Notifier() {
  static KSTVariableChangedNotifier notifier;
  return notifier;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::int32_t KSTVariable::GetInt() const { return KSTLeadingInteger(value_); }

void KSTVariable::SetText(std::string_view text) {
  value_.assign(text.data(), text.size());
  NotifyChanged();
}

void KSTVariable::SetInt(std::int32_t n) {
  std::string text;
  KSTAppendInt(text, n);
  SetText(text);
}

void KSTVariable::AppendText(std::string_view text) {
  value_.append(text.data(), text.size());
  NotifyChanged();
}

void KSTVariable::NotifyChanged() const {
  // A copy, so a notifier that replaces itself stays alive while it runs.
  if (KSTVariableChangedNotifier notifier = Notifier()) notifier(*this);
}

void KSTSetVariableChangedNotifier(KSTVariableChangedNotifier notifier) { Notifier() = std::move(notifier); }

std::size_t KSTVariableList::FoldHash::operator()(std::string_view s) const {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : s) {
    h ^= static_cast<unsigned char>(Fold(c));
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

bool KSTVariableList::FoldEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

KSTVariable* KSTVariableList::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

KSTVariable& KSTVariableList::FindOrCreate(std::string_view name) {
  if (KSTVariable* found = Find(name)) return *found;
  auto variable = std::make_unique<KSTVariable>(name);
  KSTVariable& created = *variable;
  order_.push_back(std::move(variable));
  try {
    byName_.emplace(created.GetNameView(), &created);
  } catch (...) {
    order_.pop_back();
    throw;
  }
  return created;
}

bool KSTVariableList::Remove(const KSTVariable* variable) {
  for (auto it = order_.begin(); it != order_.end(); ++it) {
    if (it->get() != variable) continue;
    byName_.erase(variable->GetNameView());
    order_.erase(it);
    return true;
  }
  return false;
}

KSTVariable* KSTFindVariable(const KSTVariableList& list, std::string_view name) { return list.Find(name); }

KSTVariable& KSTFindOrCreateVariable(KSTVariableList& list, std::string_view name) {
  return list.FindOrCreate(name);
}

void KSTUpdateBuiltInVariables(KSTVariableList& list, plat::DWORD startTime) {
  const plat::DWORD seconds = (plat::timeGetTime() - startTime) / 1000;
  KSTVariable& elapsed = KSTFindOrCreateVariable(list, "PUBLICATION_TIME");
  if (static_cast<plat::DWORD>(elapsed.GetInt()) != seconds) elapsed.SetInt(static_cast<std::int32_t>(seconds));

  // The pieces of the classic date text "Tue Dec 08 09:05:03 2026", written
  // by our own code: the runtime's date text pads the day with a blank.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  plat::SYSTEMTIME now;
  plat::GetLocalTime(&now);
  char date[8], hour[8], minute[8], second[8], year[8];
  std::snprintf(date, sizeof date, "%02u", static_cast<unsigned>(now.wDay % 100));
  std::snprintf(hour, sizeof hour, "%02u", static_cast<unsigned>(now.wHour % 100));
  std::snprintf(minute, sizeof minute, "%02u", static_cast<unsigned>(now.wMinute % 100));
  std::snprintf(second, sizeof second, "%02u", static_cast<unsigned>(now.wSecond % 100));
  std::snprintf(year, sizeof year, "%u", static_cast<unsigned>(now.wYear));
  const struct {
    const char* name;
    const char* text;
  } pieces[] = {
      {"SYSTEM_TIME_DAY", kDays[now.wDayOfWeek % 7]},
      {"SYSTEM_TIME_MONTH", kMonths[(now.wMonth + 11) % 12]},
      {"SYSTEM_TIME_DATE", date},
      {"SYSTEM_TIME_HOUR", hour},
      {"SYSTEM_TIME_MINUTE", minute},
      {"SYSTEM_TIME_SECOND", second},
      {"SYSTEM_TIME_YEAR", year},
  };
  for (const auto& piece : pieces) {
    KSTVariable& variable = KSTFindOrCreateVariable(list, piece.name);
    if (variable.GetTextView() != piece.text) variable.SetText(piece.text);
  }
}
