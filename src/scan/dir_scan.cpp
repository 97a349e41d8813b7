#include "scan/dir_scan.h"

#include <set>
#include <vector>

#include "platform/utf8.h"
#include "scan/ancestor_folders.h"
#include "scan/mask_list.h"
#include "text/case_tables.h"
#include "text/path.h"
#include "text/string_utils.h"

namespace kx {

// ---------------------------------------------------------------- the walk

TBrixDirScan::TBrixDirScan() = default;
TBrixDirScan::~TBrixDirScan() = default;

void TBrixDirScan::SetFileName(std::u16string_view masks) { FWildcard = Trim(masks); }

namespace {

struct ProcessingGuard {
  bool& flag;
  explicit ProcessingGuard(bool& f) : flag(f) { flag = true; }
  ~ProcessingGuard() { flag = false; }
};

}  // namespace

bool TBrixDirScan::Execute() {
  if (FProcessing) return false;
  ProcessingGuard guard(FProcessing);
  std::unique_ptr<MaskList> masks = MaskList::Compile(FWildcard, AllowRegEx, AllowPhonetic);
  if (!masks) return false;
  FCanceled = false;
  try {
    std::u16string start = Trim(FDirPath);
    // One trailing separator goes; the root stays the root.
    start.resize(RemoveTrailingSeparator(start).size());
    if (start.empty() || !platform::DirectoryExists(start)) return false;
    FDirPath = start;
    // A drive root has no directory entry of its own: its find data is all zero.
    platform::TFindData self{};
    const bool driveRoot = platform::NativePathStyle().drives && IsRootPath(start);
    if (!driveRoot && platform::FindEntry(start, self)) return false;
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
