#include "scan/ancestor_folders.h"

#include <algorithm>

#include "text/path.h"

namespace kx {

namespace {
// Steps of a reopen stay well below the longest path one system call takes.
constexpr size_t kMaxStep = 2048;
}  // namespace

int AncestorFolders::Add(int parent, std::u16string_view name, platform::Folder folder, uint32_t children) {
  if (children == 0) {  // nothing below: done at once
    if (parent != kNone) Release(parent);
    return kNone;
  }
  int id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = int(nodes_.size());
    nodes_.emplace_back();
  }
  Node& n = nodes_[size_t(id)];
  n.parent = parent;
  n.name.assign(name);
  n.folder = std::move(folder);
  n.refs = children;
  Touch(n);
  if (parent != kNone && n.folder.IsOpen()) Opened(id);
  return id;
}

void AncestorFolders::Opened(int node) {
  open_.push_back(node);
  if (open_.size() <= kMaxOpen) return;
  // Close the least recently used (never the one just opened).
  auto lru = std::min_element(open_.begin(), open_.end(),
                              [&](int a, int b) { return nodes_[size_t(a)].used < nodes_[size_t(b)].used; });
  nodes_[size_t(*lru)].folder.Close();
  *lru = open_.back();
  open_.pop_back();
}

const platform::Folder* AncestorFolders::Get(int node) {
  Node& target = nodes_[size_t(node)];
  Touch(target);
  if (target.folder.IsOpen()) return &target.folder;
  // The closed folders up to the nearest open ancestor (the top is always open).
  std::vector<int> chain{node};
  int a = target.parent;
  while (a != kNone && !nodes_[size_t(a)].folder.IsOpen()) {
    chain.push_back(a);
    a = nodes_[size_t(a)].parent;
  }
  if (a == kNone) return nullptr;
  // Down again in steps of several components, opening only where a step ends.
  std::u16string step;
  for (size_t i = chain.size(); i-- > 0;) {
    const Node& n = nodes_[size_t(chain[i])];
    step = JoinPath(step, n.name);
    bool last = i == 0;
    if (!last && step.size() + 1 + nodes_[size_t(chain[i - 1])].name.size() < kMaxStep) continue;
    Node& reached = nodes_[size_t(chain[i])];
    if (nodes_[size_t(a)].folder.OpenChild(step, reached.folder)) return nullptr;
    Touch(nodes_[size_t(a)]);
    Touch(reached);
    Opened(chain[i]);
    a = chain[i];
    step.clear();
  }
  return target.folder.IsOpen() ? &target.folder : nullptr;
}

void AncestorFolders::Release(int node) {
  while (node != kNone) {
    Node& n = nodes_[size_t(node)];
    if (--n.refs > 0) return;
    int parent = n.parent;
    if (n.folder.IsOpen() && parent != kNone) {
      n.folder.Close();
      open_.erase(std::find(open_.begin(), open_.end(), node));
    }
    n.folder.Close();
    n.name.clear();
    free_.push_back(node);
    node = parent;
  }
}

}  // namespace kx
