/*
 * Lists folder contents and creates folders. Listing holds the hidden, file and folder filters and
 * the compiled masks. Its Run splits a path mask into a folder and names, then hands itself to
 * FolderWalk, which calls Directory and File for each entry, and these call the Record that each
 * listing supplies. ListDirectory records full paths, while ListDirectoryEntries records one
 * TFileEntryItem per entry with its times, size and attributes; both sort by full name ignoring
 * case. ForceDirectory creates a folder after its missing parents, recursively.
 */
#include "luaext/directory_listing.h"

#include <algorithm>
#include <utility>

#include "lua/script_time.h"
#include "luaext/file_predicates.h"
#include "platform/directory_search.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "scan/folder_walk.h"
#include "scan/mask_list.h"
#include "text/case_tables.h"
#include "text/path.h"
#include "text/string_utils.h"

namespace kx {
namespace {

// The filter both listings share; what they record of an entry differs.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual void Record(const std::u16string& dir, platform::DirectorySearch& entry, bool isDir) = 0;
  // Walks the folder and the masks of `pathMask`. False when the masks do not compile.
  bool Run(const std::u16string& pathMask, bool recursive, bool allowRegEx);

  bool includeHidden = false, includeFiles = true, includeDirs = false;
  bool shortNames = false;  // Record reads the entries' short names

 private:
  friend class kx::FolderWalk;  // the walk's visitor
  bool Visible(platform::DirectorySearch& e) const { return includeHidden || (!e.IsHidden() && !e.IsSystem()); }
  // The masks apply to files only, so a visible folder is recorded whenever includeDirs is set,
  // whatever its name. False is returned for a folder filtered out as hidden or system.
  bool Directory(FolderWalk& walk, platform::DirectorySearch& e) {
    if (!Visible(e)) return false;
    if (includeDirs) Record(walk.Folder(), e, true);
    return true;
  }
  void File(FolderWalk& walk, platform::DirectorySearch& e) {
    if (includeFiles && Visible(e) && masks_->Matches(e.Name())) Record(walk.Folder(), e, false);
  }

  std::unique_ptr<MaskList> masks_;
};

bool Listing::Run(const std::u16string& pathMask, bool recursive, bool allowRegEx) {
  if (HoldsZeroChar(pathMask)) return true;  // names no folder: nothing is read under a shortened name
  const platform::PathStyle& style = platform::NativePathStyle();
  std::u16string dir = Trim(DirectoryPrefix(pathMask, style));
  std::u16string names = Trim(NamePart(pathMask, style));
  if (names.empty()) names.push_back(u'*');
  if (dir.empty())
    dir = platform::CurrentDirectory();
  else
    dir = std::u16string(RemoveTrailingSeparator(dir, style));
  masks_ = MaskList::Compile(names, allowRegEx, false);
  if (!masks_) return false;
  // A start that is no folder cannot be opened: the walk then reads nothing.
  std::u16string current;
  // This flag is never set, so the walk runs to its end.
  const bool canceled = false;
  FolderWalk(current, canceled, shortNames).Run(*this, std::move(dir), recursive);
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
  // Keys are built once per item rather than on every comparison, and the owning pointers move out
  // and back, so no record is copied. std::sort is not stable, so names that differ only in case
  // come in no fixed order.
  for (size_t i = 0; i < items_.size(); ++i) keyed.emplace_back(GetFullName(i), std::move(items_[i]));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return LessText(a.first, b.first); });
  for (size_t i = 0; i < keyed.size(); ++i) items_[i] = std::move(keyed[i].second);
}

TStringList ListDirectory(const std::u16string& PathMask, bool Recursive, bool IncludeHidden, bool IncludeFiles,
                          bool IncludeDirs) {
  struct Paths : Listing {
    std::vector<std::u16string> list;
    void Record(const std::u16string& dir, platform::DirectorySearch& entry, bool) override {
      list.push_back(JoinPath(dir, entry.Name()));
    }
  } paths;
  paths.includeHidden = IncludeHidden;
  paths.includeFiles = IncludeFiles;
  paths.includeDirs = IncludeDirs;
  TStringList result;
  if (!paths.Run(PathMask, Recursive, true)) return result;
  std::sort(paths.list.begin(), paths.list.end(), LessText);
  for (std::u16string& p : paths.list) result.Add(std::move(p));
  return result;
}

std::unique_ptr<TFileEntryList> ListDirectoryEntries(const std::u16string& PathMask, bool Recursive,
                                                     bool IncludeHidden, bool IncludeFiles, bool IncludeDirs) {
  struct Entries : Listing {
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
  entries.includeHidden = IncludeHidden;
  entries.includeFiles = IncludeFiles;
  entries.includeDirs = IncludeDirs;
  entries.shortNames = true;
  if (!entries.Run(PathMask, Recursive, false))
    entries.list->Clear();
  entries.list->SortByFullName();
  // A member of a local object is not moved implicitly on return, hence std::move.
  return std::move(entries.list);
}

bool ForceDirectory(const std::u16string& Dir) {
  const platform::PathStyle& style = platform::NativePathStyle();
  if (Dir.empty()) return false;
  const std::u16string dir(RemoveTrailingSeparator(Dir, style));
  if (dir.empty()) return false;
  if (platform::DirectoryExists(dir)) return true;
  const std::u16string parent(DirectoryPart(dir, style));
  // Parents are created first. The recursion stops at an empty parent, or at a parent equal to the
  // folder itself, as at a root. With a/b/c missing and a existing, a/b is created, then a/b/c.
  if (!parent.empty() && parent != dir && !ForceDirectory(parent)) return false;
  platform::CreateDirectory(dir);  // lost a race to another creator: the test below decides
  return platform::DirectoryExists(dir);
}

}  // namespace kx
