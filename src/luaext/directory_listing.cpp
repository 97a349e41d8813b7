#include "luaext/directory_listing.h"

#include <algorithm>
#include <set>
#include <utility>

#include "lua/script_time.h"
#include "luaext/file_predicates.h"
#include "platform/directory_search.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "scan/ancestor_folders.h"
#include "scan/mask_list.h"
#include "text/case_tables.h"
#include "text/path.h"
#include "text/string_utils.h"

namespace kx {
namespace {

// What a listing records of each entry it takes.
class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual void Record(const std::u16string& dir, platform::DirectorySearch& entry, bool isDir) = 0;
};

// The walk both listings share. False when the masks do not compile.
bool Walk(const std::u16string& pathMask, bool recursive, bool includeHidden, bool includeFiles, bool includeDirs,
          bool allowRegEx, Recorder& recorder) {
  const platform::PathStyle& style = platform::NativePathStyle();
  std::u16string dir = Trim(DirectoryPrefix(pathMask, style));
  std::u16string names = Trim(NamePart(pathMask, style));
  if (names.empty()) names.push_back(u'*');
  if (dir.empty())
    dir = platform::CurrentDirectory();
  else
    dir = std::u16string(RemoveTrailingSeparator(dir, style));
  if (!HasDirectoryAttribute(dir)) return true;
  std::unique_ptr<MaskList> masks = MaskList::Compile(names, allowRegEx, false);
  if (!masks) return false;

  // Folders are opened relative to their parent, and only a few ancestors stay open (the
  // walker's cache), so neither depth nor path length limits a listing.
  struct Pending {
    std::u16string path;
    size_t nameAt;   // where the folder's own name starts in `path`
    uint64_t inode;  // as the parent listed it
    int parent;      // node of the parent folder
  };
  std::vector<Pending> pending{{dir, 0, 0, AncestorFolders::kNone}};
  std::vector<Pending> found;
  std::set<platform::DirectoryId> visited;
  AncestorFolders ancestors;
  platform::DirectorySearch search;
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    const std::u16string_view name = std::u16string_view(next.path).substr(next.nameAt);
    bool open;
    if (next.parent == AncestorFolders::kNone) {
      open = !search.Open(next.path);
    } else {
      const platform::Folder* parent = ancestors.Get(next.parent);
      open = parent && !search.OpenChild(*parent, name, next.inode);
    }
    if (!open || !visited.insert(search.Identity()).second) {
      search.Close();
      if (next.parent != AncestorFolders::kNone) ancestors.Release(next.parent);
      continue;
    }
    found.clear();
    while (search.Next()) {
      const bool visible = includeHidden || (!search.IsHidden() && !search.IsSystem());
      if (search.IsDirectory()) {
        if (!visible) continue;
        if (includeDirs) recorder.Record(next.path, search, true);
        if (recursive && !search.IsLink()) {
          std::u16string path = JoinPath(next.path, search.Name(), style);
          const size_t at = path.size() - search.Name().size();
          found.push_back({std::move(path), at, search.EntryInode(), AncestorFolders::kNone});
        }
      } else if (includeFiles && visible && masks->Matches(search.Name())) {
        recorder.Record(next.path, search, false);
      }
    }
    const int node = ancestors.Add(next.parent, name, search.TakeDir(), uint32_t(found.size()));
    for (Pending& d : found) {
      d.parent = node;
      pending.push_back(std::move(d));
    }
  }
  return true;
}

bool LessText(const std::u16string& a, const std::u16string& b) { return CompareText(a, b) < 0; }

}  // namespace

std::u16string TFileEntryList::GetFullName(size_t Index) const {
  const TFileEntryItem& item = *items_[Index];
  if (item.FileName.empty()) return std::u16string(RemoveTrailingSeparator(item.FilePath));
  return JoinPath(item.FilePath, item.FileName);
}

void TFileEntryList::SortByFullName() {
  std::vector<std::pair<std::u16string, std::unique_ptr<TFileEntryItem>>> keyed;
  keyed.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) keyed.emplace_back(GetFullName(i), std::move(items_[i]));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return LessText(a.first, b.first); });
  for (size_t i = 0; i < keyed.size(); ++i) items_[i] = std::move(keyed[i].second);
}

TStringList ListDirectory(const std::u16string& PathMask, bool Recursive, bool IncludeHidden, bool IncludeFiles,
                          bool IncludeDirs) {
  struct Paths : Recorder {
    std::vector<std::u16string> list;
    void Record(const std::u16string& dir, platform::DirectorySearch& entry, bool) override {
      list.push_back(JoinPath(dir, entry.Name()));
    }
  } paths;
  TStringList result;
  if (!Walk(PathMask, Recursive, IncludeHidden, IncludeFiles, IncludeDirs, true, paths)) return result;
  std::sort(paths.list.begin(), paths.list.end(), LessText);
  for (std::u16string& p : paths.list) result.Add(std::move(p));
  return result;
}

std::unique_ptr<TFileEntryList> ListDirectoryEntries(const std::u16string& PathMask, bool Recursive,
                                                     bool IncludeHidden, bool IncludeFiles, bool IncludeDirs) {
  struct Entries : Recorder {
    std::unique_ptr<TFileEntryList> list = std::make_unique<TFileEntryList>();
    void Record(const std::u16string& dir, platform::DirectorySearch& entry, bool isDir) override {
      const platform::TFindData& d = entry.Data();
      auto item = std::make_unique<TFileEntryItem>();
      item->FilePath = dir;
      item->FileName = entry.Name();
      item->ShortFileName = d.ShortName;
      item->CreationTime = FileTimeToDateTime(d.CreationTime);
      item->LastAccessTime = FileTimeToDateTime(d.LastAccessTime);
      item->LastWriteTime = FileTimeToDateTime(d.LastWriteTime);
      item->FileSize = isDir ? 0 : static_cast<int64_t>(d.Size());
      item->FileAttributes = d.Attributes;
      item->IsDir = isDir;
      list->Add(std::move(item));
    }
  } entries;
  if (!Walk(PathMask, Recursive, IncludeHidden, IncludeFiles, IncludeDirs, false, entries))
    entries.list->Clear();
  entries.list->SortByFullName();
  return std::move(entries.list);
}

bool ForceDirectory(const std::u16string& Dir) {
  const platform::PathStyle& style = platform::NativePathStyle();
  if (Dir.empty()) return false;
  const std::u16string dir(RemoveTrailingSeparator(Dir, style));
  if (dir.empty()) return false;
  if (platform::DirectoryExists(dir)) return true;
  const std::u16string parent(DirectoryPart(dir, style));
  if (!parent.empty() && parent != dir && !ForceDirectory(parent)) return false;
  platform::CreateDirectory(dir);  // lost a race to another creator: the test below decides
  return platform::DirectoryExists(dir);
}

}  // namespace kx
