// The one walk of a folder tree that the scanner and the script listings share: each folder
// is read once (cycle guard), folders are opened relative to their parent through a bounded
// cache of open ancestors (neither depth nor path length limits a walk, and a walk holds at
// most a few dozen descriptors), and links to folders are reported but never entered.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <string>
#include <vector>

#include "platform/directory_search.h"
#include "scan/ancestor_folders.h"
#include "scan/folder_read_ahead.h"

namespace kx {

class FolderWalk {
 public:
  // `current` receives the folder being read (and keeps the last one after the walk);
  // a true `canceled` stops the walk at the next entry. Without `shortNames` the entries'
  // find data leaves the short names out (see DirectorySearch::SetShortNames).
  FolderWalk(std::u16string& current, const bool& canceled, bool shortNames = true)
      : current_(current), canceled_(canceled) {
    search_.SetShortNames(shortNames);
  }

  // Reads `start` and, when `recursive`, every folder below it that the visitor accepts,
  // depth first: the folders found in one folder are read in the reverse of the order they
  // were listed in, each subtree completely before its next sibling. A folder that cannot
  // be opened is skipped, and a read error ends that folder's entries (as its end does).
  // The visitor is called with the search at the current entry (a template, so that the
  // per-entry calls inline):
  //   bool Directory(FolderWalk&, platform::DirectorySearch&) — a folder entry of the folder
  //     being read: true to read it too, after the rest of this folder (a link to a folder
  //     never is);
  //   void File(FolderWalk&, platform::DirectorySearch&) — any other entry.
  template <class Visitor>
  void Run(Visitor& visitor, std::u16string start, bool recursive);

  // Lets worker threads read folders ahead of the walk (null: the walk reads alone). The
  // order of everything the visitor sees stays the same.
  void ReadAhead(std::unique_ptr<FolderReadAhead> ahead) { ahead_ = std::move(ahead); }
  const FolderReadAhead* ReadAhead() const { return ahead_.get(); }
  // What a worker prepared for the current entry (FolderReadAhead::Plan::Prepare); null
  // when nothing was.
  const std::string* Prepared();

  // The folder being read.
  const std::u16string& Folder() const { return current_; }
  // The current entry's path: its folder joined with its name (made once per entry, in a
  // buffer that keeps the folder part, so no entry allocates).
  const std::u16string& EntryPath() {
    if (!pathMade_) MakePath();
    return path_;
  }

 private:
  struct Pending {
    std::u16string path;
    size_t nameAt;   // where the folder's own name starts in `path`
    uint64_t inode;  // as the parent listed it
    int parent;      // node of the parent folder
    uint32_t ordinal = 0;  // in the parent's listing
    int ahead = FolderReadAhead::kNone;  // its node in the read-ahead
  };
  bool OpenNext();    // the next pending folder that opens and was not read yet
  void Found();       // the current entry is a folder to read
  void EndFolder();   // the folder's entries are done
  void MakePath();
  bool TakeAhead(int node);  // adopts the folder when a worker read it
  void DoneAhead(bool read);

  std::u16string& current_;
  const bool& canceled_;
  std::vector<Pending> pending_;
  std::vector<Pending> found_;
  struct IdHash {
    size_t operator()(const platform::DirectoryId& id) const {
      return size_t((id.file * 0x9E3779B97F4A7C15ull) ^ id.volume);
    }
  };
  std::unordered_set<platform::DirectoryId, IdHash> entered_;  // a folder is read once, even via bind mounts
  AncestorFolders ancestors_;
  platform::DirectorySearch search_;
  int parent_ = AncestorFolders::kNone;  // node of the folder being read's parent
  size_t nameAt_ = 0;
  std::u16string path_;    // the folder being read with its separator, then the entry's name
  size_t prefix_ = std::u16string::npos;  // the length of that folder part (npos: not made)
  bool pathMade_ = false;
  std::unique_ptr<FolderReadAhead> ahead_;
  int node_ = FolderReadAhead::kNone;  // the read-ahead's node of the folder being read
  FolderReadAhead::Prepared prepared_;
  size_t preparedAt_ = 0;
  std::vector<FolderReadAhead::Child> children_;
  std::vector<int> childNodes_;
};

template <class Visitor>
void FolderWalk::Run(Visitor& visitor, std::u16string start, bool recursive) {
  pending_.push_back({std::move(start), 0, 0, AncestorFolders::kNone, 0, ahead_ ? ahead_->Top() : FolderReadAhead::kNone});
  while (OpenNext()) {
    while (!canceled_ && search_.Next()) {
      pathMade_ = false;
      if (!search_.IsDirectory())
        visitor.File(*this, search_);
      else if (visitor.Directory(*this, search_) && recursive && !search_.IsLink())
        Found();
    }
    EndFolder();
  }
  pathMade_ = false;
}

}  // namespace kx
