#include "scan/folder_walk.h"

#include "text/path.h"

namespace kx {

void FolderWalk::MakePath() {
  // Entry names never start with a separator, so the name goes straight after the folder
  // part that JoinPath would make.
  if (prefix_ == std::u16string::npos) {
    JoinPathInto(path_, current_, {});
    prefix_ = path_.size();
  }
  path_.resize(prefix_);
  path_ += search_.Name();
  pathMade_ = true;
}

// Pending folders form a stack: the subfolders of a folder are pushed in listing order and
// so read in reverse order, each subtree completely before its next sibling.
bool FolderWalk::OpenNext() {
  while (!pending_.empty() && !canceled_) {
    Pending next = std::move(pending_.back());
    pending_.pop_back();
    current_ = std::move(next.path);
    parent_ = next.parent;
    nameAt_ = next.nameAt;
    const std::u16string_view name = std::u16string_view(current_).substr(nameAt_);
    bool open;
    if (parent_ == AncestorFolders::kNone) {
      open = !search_.Open(current_);
    } else {
      const platform::Folder* parent = ancestors_.Get(parent_);
      open = parent && !search_.OpenChild(*parent, name, next.inode);
    }
    if (open && entered_.insert(search_.Identity()).second) {
      found_.clear();
      prefix_ = std::u16string::npos;  // the folder part is made with the first entry path
      return true;
    }
    search_.Close();
    if (parent_ != AncestorFolders::kNone) ancestors_.Release(parent_);
  }
  return false;
}

void FolderWalk::Found() {
  std::u16string path = EntryPath();
  const size_t at = path.size() - search_.Name().size();
  found_.push_back({std::move(path), at, search_.EntryInode(), AncestorFolders::kNone});
}

void FolderWalk::EndFolder() {
  // The folder stays open (as long as the cache allows) for the folders found in it.
  const std::u16string_view name = std::u16string_view(current_).substr(nameAt_);
  const int node = ancestors_.Add(parent_, name, search_.TakeDir(), uint32_t(found_.size()));
  for (Pending& d : found_) {
    d.parent = node;
    pending_.push_back(std::move(d));
  }
}

}  // namespace kx
