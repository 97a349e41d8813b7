// Normalisation, Cologne and Metaphone codes, edit distance.
//
// Both sound codes are this program's own variants, not the textbook ones:
// Cologne compares a repeated code with the last code written after zeros are dropped and
// codes a multi-word text as one string with a blank per white-space run; Metaphone drops
// a trailing S first, collapses every doubled letter, and stops once the code has reached
// the length of the input. The scanner codes every file name, so each function works on
// per-thread scratch buffers rather than allocating per call.
#include "scan/phonetic.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/narrow_text.h"
#include "platform/utf8.h"
#include "text/case_tables.h"

namespace kx {
namespace {

// Replacement of the upper-case Latin-1 letters À (C0) … ß (DF); 0 = stays.
constexpr char16_t kAccentFold[32] = {
    u'A', u'A', u'A', 0,    u'A', 0,    0,    0,     // C0-C7: À Á Â Ã Ä Å Æ Ç
    u'E', u'E', u'E', 0,    u'I', u'I', u'I', 0,     // C8-CF: È É Ê Ë Ì Í Î Ï
    0,    0,    u'O', u'O', u'O', 0,    u'O', 0,     // D0-D7: Ð Ñ Ò Ó Ô Õ Ö ×
    0,    u'U', u'U', u'U', u'U', 0,    0,    u'S',  // D8-DF: Ø Ù Ú Û Ü Ý Þ ß
};

inline char16_t Fold(const char16_t* upper, char16_t c) {
  c = upper[c];
  if (c >= 0xC0 && c <= 0xDF && kAccentFold[c - 0xC0]) c = kAccentFold[c - 0xC0];
  return c;
}

// Code points beyond U+FFFF have no entry in the table and no fold: they stay.
inline char32_t Fold(const char16_t* upper, char32_t c) { return c < 0x10000 ? Fold(upper, char16_t(c)) : c; }

// Normalises `s` into `out` (cleared first); UTF-16 units or code points.
template <class C>
void NormalizeInto(std::basic_string_view<C> s, std::basic_string<C>& out) {
  const char16_t* upper = WideUpperTable();
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = Fold(upper, s[i]);
}

inline bool IsAZ(char32_t c) { return c >= u'A' && c <= u'Z'; }

inline bool IsVowel(char16_t c) {
  return c == u'A' || c == u'E' || c == u'I' || c == u'O' || c == u'U';
}

inline bool IsFrontVowel(char16_t c) { return c == u'E' || c == u'I' || c == u'Y'; }

// A set of letters A-Z as a bit mask, for one-instruction membership tests.
constexpr uint32_t Letters(const char* s) {
  uint32_t m = 0;
  for (; *s; ++s) m |= 1u << (*s - 'A');
  return m;
}

inline bool OneOf(char16_t c, uint32_t set) { return IsAZ(c) && ((set >> (c - u'A')) & 1); }

}  // namespace

char16_t NormalizeChar(char16_t c) { return Fold(WideUpperTable(), c); }

std::u16string NormalizeText(std::u16string_view S) {
  std::u16string out;
  NormalizeInto(S, out);
  return out;
}

// Through the wide table: the system's narrow encoding decoded, normalised, encoded again.
std::string NormalizeNarrowText(std::string_view S) {
  return platform::WideToNarrow(NormalizeText(platform::NarrowToWide(S)));
}

// ---------------------------------------------------------------- Cologne

void ColognePhoneticTo(std::u16string_view S, std::u16string& out) {
  // At most two codes per character (X gives 4 and 8).
  const size_t n = S.size();
  out.resize(2 * n);
  char16_t* const o = out.data();
  size_t len = 0;
  const char16_t* upper = WideUpperTable();

  // Second pass folded into the first: each raw code is filtered as it is produced.
  auto emit = [o, &len](char16_t code) {
    const char16_t last = len ? o[len - 1] : u' ';
    if (code == last) return;
    if (code == u'0' && len) return;
    o[len++] = code;
  };

  // A window of normalised characters slides over the input.
  char16_t prev = u' ', c = n ? Fold(upper, S[0]) : u' ';
  for (size_t j = 0; j < n; ++j) {
    const char16_t next = j + 1 < n ? Fold(upper, S[j + 1]) : u' ';
    switch (c) {
      case u'A': case u'E': case u'I': case u'J': case u'O': case u'U': case u'Y':
        emit(u'0');
        break;
      case u'B':
        emit(u'1');
        break;
      case u'P':
        emit(next == u'H' ? u'3' : u'1');
        break;
      case u'D': case u'T':
        emit(OneOf(next, Letters("CSZ")) ? u'8' : u'2');
        break;
      case u'F': case u'V': case u'W':
        emit(u'3');
        break;
      case u'G': case u'K': case u'Q':
        emit(u'4');
        break;
      case u'C':
        if (!IsAZ(prev)) {
          emit(OneOf(next, Letters("AHKLOQRUX")) ? u'4' : u'8');
        } else if (prev == u'S' || prev == u'Z') {
          emit(u'8');
        } else {
          emit(OneOf(next, Letters("AHKOQUX")) ? u'4' : u'8');
        }
        break;
      case u'X':
        if (OneOf(prev, Letters("CKQ"))) {
          emit(u'8');
        } else {
          emit(u'4');
          emit(u'8');
        }
        break;
      case u'L':
        emit(u'5');
        break;
      case u'M': case u'N':
        emit(u'6');
        break;
      case u'R':
        emit(u'7');
        break;
      case u'S': case u'Z':
        emit(u'8');
        break;
      case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case u' ':
        emit(u' ');
        break;
      default:  // H, digits, punctuation, letters beyond A-Z: no code
        break;
    }
    prev = c;
    c = next;
  }
  out.resize(len);
}

std::u16string ColognePhonetic(std::u16string_view S) {
  std::u16string out;
  ColognePhoneticTo(S, out);
  return out;
}

// ---------------------------------------------------------------- Metaphone

namespace {

// The length limit is the length of S: in UTF-16 units or in code points.
template <class C>
void MetaphoneOf(std::basic_string_view<C> S, std::u16string& out) {
  out.clear();
  const size_t limit = S.size();
  const char16_t* upper = WideUpperTable();
  thread_local std::u16string w;
  w.clear();
  for (C c : S) {
    c = Fold(upper, c);
    if (IsAZ(c)) w.push_back(char16_t(c));
  }
  if (w.empty()) return;

  if (w.size() >= 2) {
    std::u16string_view head(w.data(), 2);
    if (head == u"AE" || head == u"GN" || head == u"KN" || head == u"PN" || head == u"WR")
      w.erase(0, 1);
  }
  if (w[0] == u'X') w[0] = u'S';
  if (w.size() >= 3 && w[0] == u'W' && w[1] == u'H') w.erase(1, 1);
  if (w.size() >= 2 && w.back() == u'S') w.pop_back();

  const size_t n = w.size();
  // 1-based letter access; a blank outside the word.
  auto at = [n](size_t q) -> char16_t { return q >= 1 && q <= n ? w[q - 1] : u' '; };

  for (size_t p = 1; p <= n && out.size() < limit; ++p) {
    const char16_t c = w[p - 1];
    const char16_t prev = at(p - 1), next = at(p + 1), next2 = at(p + 2), next3 = at(p + 3);
    const size_t follow = n - p;  // letters after this one
    if (p == 1 && IsVowel(c)) {
      out.push_back(c);
      continue;
    }
    if (c == next) continue;  // of a doubled letter only the second is coded
    switch (c) {
      case u'A': case u'E': case u'I': case u'O': case u'U':
        break;
      case u'B':
        if (!(p == n && prev == u'M')) out.push_back(u'B');
        break;
      case u'C':
        if (p >= 3 && prev == u'S' && IsFrontVowel(next)) {
        } else if (p >= 2 && next == u'I' && next2 == u'A') {
          out.push_back(u'X');
        } else if (IsFrontVowel(next)) {
          out.push_back(u'S');
        } else if (p >= 3 && prev == u'S' && next == u'H') {
          out.push_back(u'K');
        } else if (next == u'H') {
          out.push_back(p == 1 && !IsVowel(next2) ? u'K' : u'X');
        } else if (prev == u'C') {
          out.push_back(u'C');
        } else {
          out.push_back(u'K');
        }
        break;
      case u'D':
        out.push_back(next == u'G' && IsFrontVowel(next2) ? u'J' : u'T');
        break;
      case u'G': {
        bool silent = (p < n && next == u'H' && !IsVowel(next2)) ||
                      (follow == 4 && next == u'N' && next2 == u'E' && next3 == u'D') ||
                      (follow == 2 && next == u'N') ||
                      (prev == u'D' && IsFrontVowel(next));
        if (!silent) out.push_back(IsFrontVowel(next) && prev != u'G' ? u'J' : u'K');
        break;
      }
      case u'H':
        if (!(OneOf(prev, Letters("CSPTG")) || (IsVowel(prev) && !IsVowel(next)))) out.push_back(u'H');
        break;
      case u'K':
        if (prev != u'C') out.push_back(u'K');
        break;
      case u'P':
        out.push_back(next == u'H' ? u'F' : u'P');
        break;
      case u'Q':
        out.push_back(u'K');
        break;
      case u'S':
        if (p >= 3 && next == u'I' && (next2 == u'O' || next2 == u'A')) out.push_back(u'X');
        out.push_back(next == u'H' ? u'X' : u'S');
        break;
      case u'T':
        if (next == u'I' && (next2 == u'O' || next2 == u'A')) out.push_back(u'X');
        if (next == u'H') {
          out.push_back(p >= 2 || IsVowel(next2) ? u'0' : u'T');
        } else if (!(follow > 3 && next == u'C' && next2 == u'H')) {
          out.push_back(u'T');
        }
        break;
      case u'V':
        out.push_back(u'F');
        break;
      case u'W': case u'Y':
        if (follow >= 2 && IsVowel(next)) out.push_back(c);
        break;
      case u'X':
        out.append(u"KS");
        break;
      case u'Z':
        out.push_back(u'S');
        break;
      default:  // F J L M N R
        out.push_back(c);
        break;
    }
  }
}

}  // namespace

void MetaphoneTo(std::u16string_view S, std::u16string& out) { MetaphoneOf(S, out); }

std::u16string Metaphone(std::u16string_view S) {
  std::u16string out;
  MetaphoneOf(S, out);
  return out;
}

std::u16string Metaphone(std::u32string_view S) {
  std::u16string out;
  MetaphoneOf(S, out);
  return out;
}

// ---------------------------------------------------------------- Levenshtein

namespace {

template <class C>
int LevenshteinOf(std::basic_string_view<C> S1, std::basic_string_view<C> S2) {
  thread_local std::basic_string<C> a, b;
  NormalizeInto(S1, a);
  NormalizeInto(S2, b);
  if (a.empty()) return int(b.size());
  if (b.empty()) return int(a.size());

  // Two rows of the (n+1)·(m+1) table are enough; the last cell is the same.
  const size_t m = b.size();
  thread_local std::vector<int> row;
  row.resize(m + 1);
  for (size_t j = 0; j <= m; ++j) row[j] = int(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diag = row[0];  // cell (i-1, j-1)
    row[0] = int(i);
    for (size_t j = 1; j <= m; ++j) {
      int above = row[j];
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min(std::min(above, row[j - 1]) + 1, diag + cost);
      diag = above;
    }
  }
  return row[m];
}

}  // namespace

int Levenshtein(std::u16string_view S1, std::u16string_view S2) { return LevenshteinOf(S1, S2); }
int Levenshtein(std::u32string_view S1, std::u32string_view S2) { return LevenshteinOf(S1, S2); }

}  // namespace kx
