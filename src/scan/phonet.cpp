// The phonet rule engine.
//
// Pattern notation (elements in this order, all but the letters optional):
//   letters   matched literally from the current position (the first is the group's char)
//   (…)       one more character: a letter listed between the parentheses
//   -…        each "-" leaves one matched character unconsumed (at least one is consumed)
//   <         the replacement is written back into the input and coded again
//   0-9       priority for the follow-up check (default 5)
//   ^ / ^^    match at a word start; "^^" codes the rest as a new word
//   $         match at a word end
// The patterns are parsed once into `Rule` records, so matching never re-reads the
// notation.
#include "scan/phonet.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "text/case_tables.h"

namespace kx {
namespace {

struct RawRule {
  const char16_t* pattern;
  const char16_t* first;   // nullptr: no such rule in the first variant
  const char16_t* second;  // nullptr: no such rule in the second variant
};

constexpr RawRule kRawRules[] = {
#include "scan/phonet_rules_de.inc"
};
static_assert(std::size(kRawRules) == 670, "the German rule table has 670 rules");

struct Rule {
  char16_t head = 0;              // the character the rule is filed under
  std::u16string_view letters;    // literal characters after the head
  std::u16string_view choices;    // members of "(…)"
  bool hasChoices = false;
  int shorten = 0;                // number of "-"
  bool rewrite = false;           // "<"
  int priority = 5;
  bool wordStart = false;         // "^" (also set for "^^")
  bool newWord = false;           // "^^"
  bool wordEnd = false;           // "$"
  bool malformed = false;         // notation left over: never matches
  std::u16string_view replacement[2];
  bool exists[2] = {false, false};
};

bool IsMarkup(char16_t c) {
  return c == u'(' || c == u'-' || c == u'<' || c == u'^' || c == u'$' || (c >= u'0' && c <= u'9');
}

Rule Parse(const RawRule& raw) {
  Rule r;
  std::u16string_view p(raw.pattern);
  r.head = p[0];
  size_t i = 1;
  while (i < p.size() && !IsMarkup(p[i])) ++i;
  r.letters = p.substr(1, i - 1);
  if (i < p.size() && p[i] == u'(') {
    size_t close = p.find(u')', i + 1);
    if (close == std::u16string_view::npos) {
      r.malformed = true;
      close = p.size() - 1;
    }
    r.hasChoices = true;
    r.choices = p.substr(i + 1, close - i - 1);
    i = close + 1;
  }
  while (i < p.size() && p[i] == u'-') {
    ++r.shorten;
    ++i;
  }
  if (i < p.size() && p[i] == u'<') {
    r.rewrite = true;
    ++i;
  }
  if (i < p.size() && p[i] >= u'0' && p[i] <= u'9') {
    r.priority = p[i] - u'0';
    ++i;
  }
  if (i < p.size() && p[i] == u'^') {
    r.wordStart = true;
    ++i;
    if (i < p.size() && p[i] == u'^') {
      r.newWord = true;
      ++i;
    }
  }
  if (i < p.size() && p[i] == u'$') {
    r.wordEnd = true;
    ++i;
  }
  if (i != p.size()) r.malformed = true;
  const char16_t* repl[2] = {raw.first, raw.second};
  for (int v = 0; v < 2; ++v) {
    r.exists[v] = repl[v] != nullptr;
    if (repl[v]) r.replacement[v] = repl[v];
  }
  return r;
}

// Candidate lists: for a variant, a rule character and the character after it (256 for
// none or one above 255), the rules of that group, in table order, whose second pattern
// element can match that character. Rules that cannot match are never looked at, which
// keeps the work per position to a few rules instead of whole groups of up to 68.
constexpr int kNoNext = 256;

struct Tables {
  std::vector<Rule> rules;
  std::array<bool, 256> letter{};
  std::array<int16_t, 256> headSlot;          // rule character -> slot, -1 = no rules
  std::vector<uint32_t> listStart;            // [(variant * heads + slot) * 257 + next]
  std::vector<int16_t> lists;                 // rule indices, each list ended by -1
  int heads = 0;

  Tables() {
    for (char16_t c = u'A'; c <= u'Z'; ++c) letter[c] = letter[c + 32] = true;
    for (char16_t c : u"ÄÖÜßäöü")
      if (c) letter[c] = true;
    headSlot.fill(-1);
    rules.reserve(std::size(kRawRules));
    for (const RawRule& raw : kRawRules) {
      rules.push_back(Parse(raw));
      const char16_t h = rules.back().head;
      if (h < 256 && headSlot[h] < 0) headSlot[h] = int16_t(heads++);
    }
    listStart.resize(size_t(2) * heads * (kNoNext + 1));
    std::map<std::vector<int16_t>, uint32_t> known;  // identical lists are stored once
    std::vector<int16_t> group, list;
    for (int v = 0; v < 2; ++v) {
      for (int h = 0; h < 256; ++h) {
        if (headSlot[h] < 0) continue;
        group.clear();
        for (size_t n = 0; n < rules.size(); ++n)
          if (rules[n].head == h && rules[n].exists[v] && !rules[n].malformed) group.push_back(int16_t(n));
        for (int next = 0; next <= kNoNext; ++next) {
          list.clear();
          for (int16_t n : group)
            if (CanStartWith(rules[size_t(n)], next)) list.push_back(n);
          list.push_back(-1);
          auto [it, added] = known.try_emplace(list, uint32_t(lists.size()));
          if (added) lists.insert(lists.end(), list.begin(), list.end());
          listStart[(size_t(v) * heads + headSlot[h]) * (kNoNext + 1) + next] = it->second;
        }
      }
    }
  }

  // Whether the element after the rule's character can match `next`.
  bool CanStartWith(const Rule& r, int next) const {
    if (!r.letters.empty())
      return r.letters[0] >= kNoNext || (next != kNoNext && r.letters[0] == next);
    if (r.hasChoices)
      return next != kNoNext && letter[next] &&
             r.choices.find(char16_t(next)) != std::u16string_view::npos;
    return true;
  }

  // The candidate rules for character c followed by `next` (kNoNext when none), or nullptr.
  const int16_t* Candidates(int v, char32_t c, int next) const {
    if (c >= 256 || headSlot[c] < 0) return nullptr;
    return lists.data() + listStart[(size_t(v) * heads + headSlot[c]) * (kNoNext + 1) + next];
  }
};

// Built once; function-local statics are initialised thread-safely.
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// Written once for UTF-16 units (file names) and code points (the script string library):
// a character the rules do not know is copied whole, and lengths count characters.
template <class C>
void PhonetOf(std::basic_string_view<C> Text, int MaxLen, bool First, std::basic_string<C>& out) {
  const Tables& t = GetTables();
  const int v = First ? 0 : 1;
  const size_t maxLen = MaxLen <= 0 ? Text.size() : size_t(MaxLen);

  thread_local std::basic_string<C> w;
  w.assign(Text);
  UpperCaseInPlace(w);
  out.clear();

  // Beyond the end there is no character: 0 is neither a letter nor any pattern character.
  auto at = [](size_t j) -> C { return j < w.size() ? w[j] : C(0); };
  auto isLetter = [&t](C c) { return c < 256 && t.letter[c]; };
  auto nextKey = [](size_t j) -> int { return j < w.size() && w[j] < 256 ? int(w[j]) : kNoNext; };
  // Matches the letters and the "(…)" of `r` from w[pos]; returns the new length or 0.
  auto matchBody = [&](const Rule& r, size_t pos, size_t k) -> size_t {
    for (char16_t ch : r.letters) {
      if (at(pos + k) != ch) return 0;
      ++k;
    }
    if (r.hasChoices) {
      const C ch = at(pos + k);
      if (!isLetter(ch) || r.choices.find(char16_t(ch)) == std::u16string_view::npos) return 0;
      ++k;
    }
    return k;
  };
  auto endsWord = [&](size_t j) { const C ch = at(j); return !isLetter(ch) && ch != u'.'; };

  size_t i = 0;  // 0-based position in w
  int z = 0;     // "<" rewrites made in a row at this position
  while (i < w.size()) {
    C c = w[i];
    bool hasC = true;
    bool restart = false;
    const int16_t* cand = t.Candidates(v, c, nextKey(i + 1));
    for (; cand && *cand >= 0; ++cand) {
      const Rule& r = t.rules[size_t(*cand)];
      const size_t K = matchBody(r, i, 1);  // full match length
      if (K == 0) continue;
      size_t k = K;
      for (int m = 0; m < r.shorten; ++m)
        if (k > 1) --k;

      if (r.wordStart) {
        if (i > 0 && isLetter(w[i - 1])) continue;
        if (r.wordEnd && !endsWord(i + K)) continue;
      } else if (r.wordEnd) {
        if (i == 0 || !isLetter(w[i - 1]) || !endsWord(i + K)) continue;
      }

      // Follow-up check: a rule of the last consumed character that matches further and
      // has at least this priority takes precedence, so this rule is not used.
      if (k > 1 && r.shorten == 0 && i + k < w.size()) {
        const C c0 = w[i + k - 1];
        bool preempted = false;
        for (const int16_t* n0 = t.Candidates(v, c0, nextKey(i + k)); n0 && *n0 >= 0; ++n0) {
          const Rule& q = t.rules[size_t(*n0)];
          if (q.wordStart) continue;
          const size_t k0 = matchBody(q, i, k);
          if (k0 == 0) continue;
          if (q.wordEnd && !endsWord(i + k0)) continue;
          if (k0 == k || q.priority < r.priority) continue;
          preempted = true;
          break;
        }
        if (preempted) continue;
      }

      const std::u16string_view R = r.replacement[v];
      if (r.rewrite && z == 0) {
        if (!out.empty() && !R.empty() && (out.back() == c || out.back() == R[0])) out.pop_back();
        ++z;
        restart = true;
        size_t written = 0;
        for (; written < R.size() && i + written < w.size(); ++written) w[i + written] = R[written];
        if (k > written) w.erase(i + written, k - written);
      } else {
        i += k - 1;
        z = 0;
        for (size_t j = 0; j + 1 < R.size(); ++j)
          if (out.size() < maxLen && (out.empty() || out.back() != R[j])) out.push_back(R[j]);
        hasC = !R.empty();
        if (hasC) c = R.back();
        if (r.newWord) {
          if (hasC && out.size() < maxLen) out.push_back(c);
          w.erase(0, i + 1);
          i = 0;
          restart = true;
        }
      }
      break;
    }
    if (!restart) {
      if (hasC && out.size() < maxLen && (out.empty() || out.back() != c)) out.push_back(c);
      ++i;
      z = 0;
    }
  }
}

}  // namespace

void PhonetTo(std::u16string_view Text, int MaxLen, bool First, std::u16string& out) {
  PhonetOf(Text, MaxLen, First, out);
}

std::u16string Phonet(std::u16string_view Text, int MaxLen, bool First) {
  std::u16string out;
  PhonetOf(Text, MaxLen, First, out);
  return out;
}

std::u32string Phonet(std::u32string_view Text, int MaxLen, bool First) {
  std::u32string out;
  PhonetOf(Text, MaxLen, First, out);
  return out;
}

}  // namespace kx
