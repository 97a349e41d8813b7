#include "scan/dir_scan.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <set>
#include <vector>

#include "platform/utf8.h"
#include "scan/ancestor_folders.h"
#include "scan/fuzzy_mask.h"
#include "scan/wildcard.h"
#include "text/case_tables.h"
#include "text/string_utils.h"

namespace kx {

// ---------------------------------------------------------------- the compiled mask list

class TBrixDirScan::MaskList {
 public:
  enum class Kind { Wildcard, Regex, Fuzzy };
  struct Item {
    Kind kind;
    std::u16string text;  // wildcard: the mask upper-cased once
    bool dotRule = false;  // mask ends in "."
    size_t index = 0;      // regex or fuzzy slot
    bool suffix = false;   // "*" + plain characters: a case-folded suffix test says the same
  };

  ~MaskList() {
    for (auto& r : regex_) {
      pcre2_match_data_free(r.match);
      pcre2_code_free(r.code);
    }
  }

  bool matchAll = false;
  std::vector<Item> items;

  bool AddRegex(std::u16string_view expr) {
    std::string pattern = platform::Narrow(expr);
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
    Item it{Kind::Wildcard, UpperCase(mask), !mask.empty() && mask.back() == u'.', 0};
    it.suffix = mask.size() > 1 && mask[0] == u'*' &&
                mask.find_first_of(u"*?+[\\", 1) == std::u16string_view::npos;
    if (it.suffix) it.text.erase(0, 1);
    items.push_back(std::move(it));
  }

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
            platform::AppendNarrow(name, narrow_);
            narrowDone = true;
          }
          const Regex& r = regex_[it.index];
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

void TBrixDirScan::MaskListDeleter::operator()(MaskList* list) const { delete list; }

TBrixDirScan::MaskListPtr TBrixDirScan::CompileMasks(std::u16string_view masks, bool allowRegEx, bool allowPhonetic) {
  MaskListPtr list(new MaskList);
  if (masks.empty()) {
    list->AddWildcard(u"*");
    list->matchAll = true;
    return list;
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
  return list;
}

bool TBrixDirScan::MatchName(MaskList& list, std::u16string_view name) { return list.Matches(name); }

// ---------------------------------------------------------------- the walk

TBrixDirScan::TBrixDirScan() = default;
TBrixDirScan::~TBrixDirScan() = default;

void TBrixDirScan::SetFileName(std::u16string_view masks) { FWildcard = Trim(masks); }

namespace {

std::u16string JoinPath(const std::u16string& dir, const std::u16string& name) {
  std::u16string p;
  p.reserve(dir.size() + 1 + name.size());
  p = dir;
  if (p.empty() || !platform::IsPathDelimiter(p.back())) p += platform::kPathDelim;
  p += name;
  return p;
}

struct ProcessingGuard {
  bool& flag;
  explicit ProcessingGuard(bool& f) : flag(f) { flag = true; }
  ~ProcessingGuard() { flag = false; }
};

}  // namespace

bool TBrixDirScan::Execute() {
  if (FProcessing) return false;
  ProcessingGuard guard(FProcessing);
  MaskListPtr masks = CompileMasks(FWildcard, AllowRegEx, AllowPhonetic);
  if (!masks) return false;
  FCanceled = false;
  try {
    std::u16string start = Trim(FDirPath);
    // One trailing separator goes; the root stays the root.
    if (start.size() > 1 && platform::IsPathDelimiter(start.back())) start.pop_back();
    if (start.empty() || !platform::DirectoryExists(start)) return false;
    FDirPath = start;
    platform::TFindData self;
    if (!platform::FindEntry(start, self)) return false;
    bool use = true;
    if (OnProcessDirectory) {
      TEntryData data(self);
      OnProcessDirectory(start, data, use);
    }
    if (!use) return true;
    Walk(*masks);
    return true;
  } catch (const WalkAbort&) {
    throw;
  } catch (...) {
    return false;
  }
}

bool TBrixDirScan::DirectoryPasses(platform::DirectorySearch& s, bool hidden, bool system) {
  TDirAttsSet f = DirectoryAttributes;
  if (!(f & daIncludeHidden) && hidden) return false;
  if (!(f & daIncludeSystem) && system) return false;
  if ((f & daOnlyCompressed) && !(s.Data().Attributes & platform::kAttrCompressed)) return false;
  if ((f & daOnlyReadonly) && !(s.Data().Attributes & platform::kAttrReadOnly)) return false;
  return true;
}

bool TBrixDirScan::FilePasses(platform::DirectorySearch& s, bool hidden) {
  TFileAttsSet f = FileAttributes;
  if (!(f & faIncludeHidden) && hidden) return false;
  if (!(f & faIncludeSystem) && s.IsSystem()) return false;
  if ((f & faOnlyArchive) && !(s.Data().Attributes & platform::kAttrArchive)) return false;
  if ((f & faOnlyCompressed) && !(s.Data().Attributes & platform::kAttrCompressed)) return false;
  if ((f & faOnlyReadonly) && !(s.Data().Attributes & platform::kAttrReadOnly)) return false;
  return true;
}

void TBrixDirScan::Walk(MaskList& masks) {
  // Pending directories as a stack: the subdirectories of a directory are pushed in listing
  // order and so visited in reverse order, each subtree completely before its next sibling.
  struct Pending {
    std::u16string path;
    size_t nameAt;   // where the folder's own name starts in `path`
    uint64_t inode;  // as the parent listed it
    int parent;      // node of the parent folder
  };
  std::vector<Pending> pending{{FDirPath, 0, 0, AncestorFolders::kNone}};
  std::vector<Pending> found;
  std::set<platform::DirectoryId> entered;  // a directory is read once, even via bind mounts
  AncestorFolders ancestors;
  platform::DirectorySearch search;
  while (!pending.empty() && !FCanceled) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    FCurDirectory = std::move(next.path);
    std::u16string_view name = std::u16string_view(FCurDirectory).substr(next.nameAt);
    bool open;
    if (next.parent == AncestorFolders::kNone) {
      open = !search.Open(FCurDirectory);
    } else {
      const platform::Folder* parent = ancestors.Get(next.parent);
      open = parent && !search.OpenChild(*parent, name, next.inode);
    }
    if (!open || !entered.insert(search.Identity()).second) {
      search.Close();
      if (next.parent != AncestorFolders::kNone) ancestors.Release(next.parent);
      continue;
    }
    found.clear();
    while (!FCanceled && search.Next()) {
      const std::u16string& entry = search.Name();
      bool hidden = search.IsHidden();
      if (search.IsDirectory()) {
        if (!DirectoryPasses(search, hidden, search.IsSystem())) continue;
        bool use = true;
        std::u16string path = JoinPath(FCurDirectory, entry);
        if (OnProcessDirectory) {
          TEntryData data(search);
          OnProcessDirectory(path, data, use);
        }
        // Links to directories are reported but never entered.
        if (use && Subdirectories && !search.IsLink()) {
          size_t at = path.size() - entry.size();
          found.push_back({std::move(path), at, search.EntryInode(), AncestorFolders::kNone});
        }
      } else if (masks.Matches(entry) && FilePasses(search, hidden)) {
        if (OnProcessFile) {
          TEntryData data(search);
          OnProcessFile(JoinPath(FCurDirectory, entry), data);
        }
      }
    }
    // The folder stays open (as long as the cache allows) for the folders found in it.
    int node = ancestors.Add(next.parent, name, search.TakeDir(), uint32_t(found.size()));
    for (auto& d : found) {
      d.parent = node;
      pending.push_back(std::move(d));
    }
  }
}

}  // namespace kx
