// The compiled mask list: wildcard, regular-expression and fuzzy items.
#include "scan/mask_list.h"

// Patterns and subjects are handled as 8-bit code units, so each name is turned from UTF-16 into
// UTF-8 before a regular expression sees it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <vector>

#include "platform/utf8.h"
#include "scan/fuzzy_mask.h"
#include "scan/wildcard.h"
#include "text/case_tables.h"
#include "text/string_utils.h"

namespace kx {

// Items are kept in list order and Matches stops at the first one that accepts the name. Regex and
// fuzzy items hold only an index into regex_ or fuzzy_, which own the compiled data.
struct MaskList::Impl {
  enum class Kind { Wildcard, Regex, Fuzzy };
  struct Item {
    Kind kind;
    std::u16string text;  // wildcard: the mask upper-cased once
    bool dotRule = false;  // mask ends in "."
    size_t index = 0;      // regex or fuzzy slot
    bool suffix = false;   // "*" + plain characters: a case-folded suffix test says the same
  };

  // Each compiled pattern owns its match data, so both are freed here together.
  ~Impl() {
    for (auto& r : regex_) {
      pcre2_match_data_free(r.match);
      pcre2_code_free(r.code);
    }
  }

  bool matchAll = false;
  std::vector<Item> items;

  // Compiles caseless, with "." also matching line breaks, and with invalid UTF-8 in subjects
  // tolerated. A compile error returns false and the error code and offset are dropped. The item
  // text "{}" can never equal "*", so a regex never turns on matchAll.
  bool AddRegex(std::u16string_view expr) {
    std::string pattern = platform::ToUtf8(expr);
    int err;
    PCRE2_SIZE offset;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF,
                                     &err, &offset, nullptr);
    if (!code) return false;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is unavailable
    regex_.push_back({code, pcre2_match_data_create_from_pattern(code, nullptr)});
    items.push_back({Kind::Regex, u"{}", false, regex_.size() - 1});
    return true;
  }

  bool AddFuzzy(std::u16string_view item) {
    FuzzyMask m;
    if (!CompileFuzzyMask(item, m)) return false;
    fuzzy_.push_back(std::move(m));
    items.push_back({Kind::Fuzzy, fuzzy_.back().Text, false, fuzzy_.size() - 1});
    return true;
  }

  void AddWildcard(std::u16string_view mask) {
    // A mask ending in "." also matches names without any dot, because Matches appends a "." to
    // such names before comparing.
    Item it{Kind::Wildcard, UpperCase(mask), !mask.empty() && mask.back() == u'.', 0};
    it.suffix = mask.size() > 1 && mask[0] == u'*' &&
                mask.find_first_of(u"*?+[\\", 1) == std::u16string_view::npos;
    if (it.suffix) it.text.erase(0, 1);
    items.push_back(std::move(it));
  }

  // When dotAdded is set, the implicit trailing "." must equal the suffix's last character. For
  // example, name "readme" with suffix "ME." gives n = 7 >= 3, the "." is checked, then "ME" is
  // compared with the folded "me". The length check keeps i from running below 0.
  static bool EndsWithFolded(std::u16string_view name, std::u16string_view upperSuffix, bool dotAdded) {
    size_t n = name.size() + (dotAdded ? 1 : 0);
    if (n < upperSuffix.size()) return false;
    const char16_t* table = WideUpperTable();
    size_t k = upperSuffix.size();
    if (dotAdded) {
      if (upperSuffix[--k] != u'.') return false;
    }
    for (size_t i = name.size(); k > 0;)
      if (table[name[--i]] != upperSuffix[--k]) return false;
    return true;
  }

  // The upper-cased and UTF-8 copies are built lazily, at most once per call, into member buffers
  // that later calls on this object reuse.
  bool Matches(std::u16string_view name) {
    if (matchAll) return true;
    bool upperDone = false, narrowDone = false;
    for (const Item& it : items) {
      switch (it.kind) {
        case Kind::Wildcard:
          if (it.suffix) {
            bool dotAdded = it.dotRule && name.find(u'.') == std::u16string_view::npos;
            if (EndsWithFolded(name, it.text, dotAdded)) return true;
            break;
          }
          if (!upperDone) {
            upper_.assign(name);
            UpperCaseInPlace(upper_);
            upperDone = true;
          }
          if (it.dotRule && name.find(u'.') == std::u16string_view::npos) {
            dotted_ = upper_;
            dotted_ += u'.';
            if (CompareWildcard(dotted_, it.text, false, false)) return true;
          } else if (CompareWildcard(upper_, it.text, false, false)) {
            return true;
          }
          break;
        case Kind::Regex: {
          if (!narrowDone) {
            narrow_.clear();
            platform::AppendUtf8(name, narrow_);
            narrowDone = true;
          }
          const Regex& r = regex_[it.index];
          // A negative result means no match or a match error; both fall through to the next item.
          if (pcre2_match(r.code, reinterpret_cast<PCRE2_SPTR>(narrow_.data()), narrow_.size(), 0, 0,
                          r.match, nullptr) >= 0)
            return true;
          break;
        }
        case Kind::Fuzzy:
          if (MatchFuzzyMask(name, fuzzy_[it.index])) return true;
          break;
      }
    }
    return false;
  }

 private:
  struct Regex {
    pcre2_code* code;
    pcre2_match_data* match;
  };
  std::vector<Regex> regex_;
  std::vector<FuzzyMask> fuzzy_;
  std::u16string upper_, dotted_;
  std::string narrow_;
};

MaskList::MaskList() : impl_(std::make_unique<Impl>()) {}
MaskList::~MaskList() = default;

bool MaskList::Matches(std::u16string_view name) { return impl_->Matches(name); }

// An empty text becomes one "*" item with matchAll set. Empty parts between semicolons are
// skipped. Returning nullptr frees the partly built list through the unique_ptr. Without the
// matching flag, "{" and "(" items are compiled as plain wildcards.
std::unique_ptr<MaskList> MaskList::Compile(std::u16string_view masks, bool allowRegEx, bool allowPhonetic) {
  std::unique_ptr<MaskList> result(new MaskList);
  Impl* list = result->impl_.get();
  if (masks.empty()) {
    list->AddWildcard(u"*");
    list->matchAll = true;
    return result;
  }
  // A list of nothing but semicolons has no items and so matches no file.
  TStringList parts = SplitString(masks, u";", true, true, true);
  for (const std::u16string& m : parts) {
    if (m.empty()) continue;
    if (allowRegEx && m.front() == u'{') {
      if (m.back() != u'}') return nullptr;
      std::u16string_view expr = m.size() == 2 ? std::u16string_view(m) : std::u16string_view(m).substr(1, m.size() - 2);
      if (!list->AddRegex(expr)) return nullptr;
    } else if (allowPhonetic && m.front() == u'(') {
      if (!list->AddFuzzy(m)) return nullptr;
    } else {
      list->AddWildcard(m);
    }
  }
  // The first item "*" decides alone.
  list->matchAll = !list->items.empty() && list->items[0].text == u"*";
  return result;
}

}  // namespace kx
