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
    node_ = next.ahead;
    bool open;
    if (node_ != FolderReadAhead::kNone && TakeAhead(node_)) {
      open = true;
    } else if (parent_ == AncestorFolders::kNone) {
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
    if (node_ != FolderReadAhead::kNone) DoneAhead(false);
    search_.Close();
    if (parent_ != AncestorFolders::kNone) ancestors_.Release(parent_);
  }
  return false;
}

void FolderWalk::Found() {
  std::u16string path = EntryPath();
  const size_t at = path.size() - search_.Name().size();
  found_.push_back({std::move(path), at, search_.EntryInode(), AncestorFolders::kNone, search_.Ordinal()});
}

void FolderWalk::EndFolder() {
  if (node_ != FolderReadAhead::kNone) DoneAhead(true);
  // The folder stays open (as long as the cache allows) for the folders found in it.
  const std::u16string_view name = std::u16string_view(current_).substr(nameAt_);
  const int node = ancestors_.Add(parent_, name, search_.TakeDir(), uint32_t(found_.size()));
  for (Pending& d : found_) {
    d.parent = node;
    pending_.push_back(std::move(d));
  }
}

// ---------------------------------------------------------------- reading ahead

bool FolderWalk::TakeAhead(int node) {
  platform::FolderCapture capture;
  prepared_.clear();
  preparedAt_ = 0;
  if (!ahead_->Take(node, capture, prepared_)) return false;
  // A folder the worker could not open is tried again here, as the walk alone would.
  if (!capture.Opened()) return false;
  search_.Adopt(std::move(capture));
  return true;
}

void FolderWalk::DoneAhead(bool read) {
  children_.clear();
  if (read) {
    for (const Pending& d : found_)
      children_.push_back({std::u16string_view(d.path).substr(d.nameAt), d.inode, d.ordinal});
  }
  ahead_->Done(node_, read ? &search_.Dir() : nullptr, children_, childNodes_);
  for (size_t i = 0; i < childNodes_.size(); ++i) found_[i].ahead = childNodes_[i];
  node_ = FolderReadAhead::kNone;
  prepared_.clear();
}

const std::string* FolderWalk::Prepared() {
  const uint32_t at = search_.Ordinal();
  while (preparedAt_ < prepared_.size() && prepared_[preparedAt_].first < at) ++preparedAt_;
  if (preparedAt_ < prepared_.size() && prepared_[preparedAt_].first == at) return &prepared_[preparedAt_].second;
  return nullptr;
}

}  // namespace kx
