#include "engine/variables.h"

#include <cstdio>
#include <cstring>

#include "engine/expression_value.h"
#include "platform/system/clock.h"

namespace {

KSTVariableChangedNotifier& Notifier() {
  static KSTVariableChangedNotifier notifier;
  return notifier;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A text as the C text it becomes: up to its first zero byte, and no
// longer than a string's 32-bit length can say.
std::string_view CText(std::string_view text) {
  constexpr std::size_t kMost = 0x7FFFFFFF;
  if (text.size() > kMost) text = text.substr(0, kMost);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return text.substr(0, i);
  }
  return text;
}

ZpString ToZpString(std::string_view text) {
  text = CText(text);
  return ZpString(text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace

KSTVariable::KSTVariable(std::string_view name) : name_(ToZpString(name)) {}

std::int32_t KSTVariable::GetInt() const { return KSTLeadingInteger(GetTextView()); }

void KSTVariable::SetText(std::string_view text) {
  value_ = ToZpString(text);
  NotifyChanged();
}

void KSTVariable::SetInt(std::int32_t n) {
  std::string text;
  KSTAppendInt(text, n);
  SetText(text);
}

void KSTVariable::AppendText(std::string_view text) {
  value_.Append(ToZpString(text));
  NotifyChanged();
}

void KSTVariable::NotifyChanged() const {
  // A copy, so a notifier that replaces itself stays alive while it runs.
  if (KSTVariableChangedNotifier notifier = Notifier()) notifier(*this);
}

void KSTSetVariableChangedNotifier(KSTVariableChangedNotifier notifier) { Notifier() = std::move(notifier); }

// Setting bit 5 of every byte maps each letter to one value for both cases
// (and a few other bytes together, which only costs a rare extra compare),
// so eight bytes are hashed at a time.
std::uint64_t KSTVariableList::Hash(std::string_view s) {
  constexpr std::uint64_t kFold = 0x2020202020202020ull;
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const std::size_t size = s.size();
  std::uint64_t h = size * kMultiplier;
  std::uint64_t word = 0;
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    h = (h ^ (word | kFold)) * kMultiplier;
  } else {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::memcpy(&word, s.data() + i, 8);
      h = (h ^ (word | kFold)) * kMultiplier;
      h = (h << 31) | (h >> 33);
    }
    if (i < size) {
      // The last eight bytes, overlapping the ones already taken.
      std::memcpy(&word, s.data() + size - 8, 8);
      h = (h ^ (word | kFold)) * kMultiplier;
    }
  }
  // Spread every bit into the low ones, which pick the slot.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Eight bytes with the letters A-Z turned into a-z and every other byte kept.
std::uint64_t FoldWord(std::uint64_t w) {
  const std::uint64_t low = w & (0x7F * kOnes);
  const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
  const std::uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = atLeastA & ~aboveZ & ~w & (0x80 * kOnes);
  return w | (upper >> 2);
}

}  // namespace

bool KSTVariableList::SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y && FoldWord(x) != FoldWord(y)) return false;
  }
  for (; i < a.size(); ++i) {
    if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

KSTVariable* KSTVariableList::Find(std::string_view name) const { return FindCut(CText(name)); }

KSTVariable* KSTVariableList::FindCut(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const std::uint64_t hash = Hash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.variable) return nullptr;
    if (slot.hash == hash && SameName(slot.variable->GetNameView(), name)) return slot.variable;
  }
}

void KSTVariableList::Grow() {
  std::vector<Slot> bigger(slots_.empty() ? 16 : slots_.size() * 2);
  const std::size_t mask = bigger.size() - 1;
  for (const Slot& slot : slots_) {
    if (!slot.variable) continue;
    std::size_t i = slot.hash & mask;
    while (bigger[i].variable) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  slots_.swap(bigger);
}

KSTVariable& KSTVariableList::FindOrCreate(std::string_view name) {
  name = CText(name);
  if (KSTVariable* found = FindCut(name)) return *found;
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  KSTVariable* created = new KSTVariable(name);
  created->owner_ = this;
  created->previous_ = last_;
  (last_ ? last_->next_ : first_) = created;
  last_ = created;
  ++count_;
  const std::uint64_t hash = Hash(created->GetNameView());
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].variable) i = (i + 1) & mask;
  slots_[i] = {hash, created};
  return *created;
}

bool KSTVariableList::Remove(KSTVariable* variable) {
  if (!variable || variable->owner_ != this) return false;

  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = Hash(variable->GetNameView()) & mask;
  while (slots_[hole].variable != variable) hole = (hole + 1) & mask;
  // Close the gap: move back every later entry of the run that may live in
  // the hole, so no probe stops short of it.
  for (std::size_t next = (hole + 1) & mask; slots_[next].variable; next = (next + 1) & mask) {
    const std::size_t home = slots_[next].hash & mask;
    const bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (staysPut) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = Slot{};

  (variable->previous_ ? variable->previous_->next_ : first_) = variable->next_;
  (variable->next_ ? variable->next_->previous_ : last_) = variable->previous_;
  --count_;
  delete variable;
  return true;
}

KSTVariableList::~KSTVariableList() {
  for (KSTVariable* v = first_; v;) {
    KSTVariable* next = v->next_;
    delete v;
    v = next;
  }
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
