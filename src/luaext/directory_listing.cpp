#include "luaext/directory_listing.h"

#include <algorithm>
#include <set>
#include <utility>

#include "lua/lua_conventions.h"
#include "luaext/path_functions.h"
#include "platform/date_time.h"
#include "platform/directory_search.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "scan/mask_list.h"
#include "text/case_tables.h"
#include "text/path.h"
#include "text/string_utils.h"

namespace kx {
namespace {

// A file time as a local date-time in DOS resolution; 0 when it has none.
double FileTimeToDateTime(uint64_t fileTime) {
  platform::DosDateTime t;
  if (!platform::FileTimeToLocalDos(fileTime, t)) return 0;
  return DosDateTimeToValue(t);
}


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

  struct Level {
    platform::Folder folder;
    std::u16string path;
    std::vector<std::pair<std::u16string, uint64_t>> children;  // name and inode
    size_t next = 0;
  };
  std::vector<Level> stack;
  std::set<platform::DirectoryId> visited;

  auto scan = [&](platform::DirectorySearch& search, const std::u16string& path) {
    std::vector<std::pair<std::u16string, uint64_t>> children;
    while (search.Next()) {
      const bool visible = includeHidden || (!search.IsHidden() && !search.IsSystem());
      if (search.IsDirectory()) {
        if (!visible) continue;
        if (includeDirs) recorder.Record(path, search, true);
        if (recursive && !search.IsLink()) children.emplace_back(search.Name(), search.EntryInode());
      } else if (includeFiles && visible && masks->Matches(search.Name())) {
        recorder.Record(path, search, false);
      }
    }
    if (!children.empty()) stack.push_back({search.TakeDir(), path, std::move(children)});
  };

  platform::DirectorySearch root;
  if (root.Open(dir)) return true;
  visited.insert(root.Identity());
  scan(root, dir);
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    const auto& [name, inode] = top.children[top.next++];
    platform::DirectorySearch search;
    if (search.OpenChild(top.folder, name, inode)) continue;
    if (!visited.insert(search.Identity()).second) continue;
    const std::u16string path = JoinPath(top.path, name, style);
    scan(search, path);  // may grow the stack: `top` is not used after this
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
