// The folders above the ones a walk has still to read. Each folder is opened relative to
// its parent, so no path is ever looked up from the top; only a few ancestors stay open
// at a time, whatever the depth: the least recently used are closed and reopened from
// their nearest open ancestor when a later sibling needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kx {

class AncestorFolders {
 public:
  static constexpr size_t kMaxOpen = 32;
  static constexpr int kNone = -1;

  // Adds the folder `name` below `parent` (kNone for the top) with `children` folders
  // still to read below it. The top folder stays open.
  int Add(int parent, std::u16string_view name, platform::Folder folder, uint32_t children);
  // The open folder of `node`, reopened when it was closed; null when that fails.
  const platform::Folder* Get(int node);
  // One child of `node` is done (read, skipped, or its own node released).
  void Release(int node);

 private:
  struct Node {
    int parent = kNone;
    std::u16string name;
    platform::Folder folder;
    uint32_t refs = 0;
    uint64_t used = 0;
  };
  void Touch(Node& n) { n.used = ++clock_; }
  void Opened(int node);
  std::vector<Node> nodes_;
  std::vector<int> free_;
  std::vector<int> open_;  // nodes with an open folder, the top excluded
  uint64_t clock_ = 0;
};

}  // namespace kx
