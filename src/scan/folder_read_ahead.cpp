#include "scan/folder_read_ahead.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace kx {

namespace {
// Folders read and not yet taken, or being read: how far the workers may run ahead.
constexpr size_t kWindow = 128;
// Records and contents kept of all those folders, and records of one (a larger folder is
// read on by the walk).
constexpr size_t kHeldBytes = 16 << 20;
constexpr size_t kFolderBytes = 1 << 20;
// Handles the workers hold at most (read folders, folders whose children are still to
// read); where the process may open fewer, it keeps half of what is left for the walk.
constexpr size_t kMaxHandles = 2 * kWindow + 64;
constexpr size_t kWalkHandles = 128;
// Queued folders a worker looks at for one whose parent it can open below.
constexpr int kCandidates = 32;
// Folder reads in flight while reads wait on the disk: a cold walk of a virtual disk read 8
// folders at once in 0.75 of the time of 2, and its checksums in 0.4; 16 and 32 gained nothing
// more. Where reads take longer than kSlowRead on average, they wait (a warm folder takes
// tens of microseconds, a cold one about half a millisecond).
constexpr unsigned kSlowReads = 8;
constexpr uint64_t kSlowRead = 200'000;  // ns
}  // namespace

std::unique_ptr<FolderReadAhead> FolderReadAhead::Create(const PlanMaker& makePlan, bool shortNames) {
  const unsigned processors = platform::UsableProcessors();
  if (processors <= 1) return nullptr;
  const size_t limit = platform::OpenHandleLimit();
  size_t budget = kMaxHandles;
  if (limit != SIZE_MAX) budget = std::min(budget, limit > kWalkHandles ? (limit - kWalkHandles) / 2 : 0);
  if (budget < 16) return nullptr;
  const unsigned quick = std::max(2u, processors);
  return std::make_unique<FolderReadAhead>(makePlan, std::max(kSlowReads, quick), quick, shortNames, budget);
}

FolderReadAhead::FolderReadAhead(const PlanMaker& makePlan, unsigned workers, unsigned processors, bool shortNames,
                                 size_t handleBudget)
    : queue_(Order{this}),
      mainPlan_(makePlan()),
      shortNames_(shortNames),
      handleBudget_(handleBudget),
      quickReads_(std::min(processors, workers)) {
  for (unsigned i = 0; i < workers; ++i) plans_.push_back(makePlan());
  mainSearch_.SetShortNames(shortNames);
}

FolderReadAhead::~FolderReadAhead() {
  {
    platform::Lock l(mutex_);
    stop_ = true;
    work_.WakeAll();
    extra_.WakeAll();
  }
  threads_.clear();  // joins
}

bool FolderReadAhead::Order::operator()(int a, int b) const {
  const auto& ka = self->nodes_[size_t(a)]->key;
  const auto& kb = self->nodes_[size_t(b)]->key;
  if (ka != kb) return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
  return a < b;
}

int FolderReadAhead::NewNode(int parent, std::u16string_view name, uint64_t inode, uint32_t ordinal, uint32_t rank) {
  int id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = int(nodes_.size());
    nodes_.push_back(std::make_unique<Node>());
    free_.reserve(nodes_.size());  // freeing never allocates
  }
  Node& n = *nodes_[size_t(id)];
  n.parent = parent;
  n.name.assign(name);
  n.inode = inode;
  n.ordinal = ordinal;
  if (parent != kNone) {
    Node& p = *nodes_[size_t(parent)];
    n.key.reserve(p.key.size() + 1);
    n.key = p.key;
    n.key.push_back(rank);
    ++p.alive;
  }
  return id;
}

int FolderReadAhead::Top() {
  platform::Lock l(mutex_);
  int id = NewNode(kNone, {}, 0, 0, 0);
  nodes_[size_t(id)]->state = State::Taken;
  return id;
}

// The walk reads the children of a folder in the reverse of their listing order: the last
// one first.
void FolderReadAhead::AddChildren(int node, std::span<const Child> children) {
  const uint32_t count = uint32_t(children.size());
  for (uint32_t i = 0; i < count; ++i) {
    const Child& c = children[i];
    int id = NewNode(node, c.name, c.inode, c.ordinal, count - 1 - i);
    Node& n = *nodes_[size_t(node)];
    n.children.push_back(id);
    ++n.waiting;
    queue_.insert(id);
  }
}

void FolderReadAhead::ChildSettled(int parent) {
  if (parent == kNone) return;
  Node& p = *nodes_[size_t(parent)];
  if (--p.waiting == 0 && p.kept.IsOpen()) {
    p.kept.Close();
    --handles_;
  }
}

void FolderReadAhead::KeepHandle(Node& n, const platform::Folder& dir) {
  if (!dir.Duplicate(n.kept)) ++handles_;
}

bool FolderReadAhead::Take(int node, platform::FolderCapture& out, Prepared& prepared) {
  platform::Lock l(mutex_);
  Node& n = *nodes_[size_t(node)];
  // Not read yet: the walk reads it as a worker would, so that the workers learn of its
  // folders before the walk has gone through its entries.
  if (n.state == State::Queued && n.parent != kNone && nodes_[size_t(n.parent)]->kept.IsOpen())
    Read(l, node, *mainPlan_, mainSearch_, false);
  while (n.state == State::Reading) {
    walkWaits_ = true;
    settled_.Wait(l);
    walkWaits_ = false;
  }
  if (n.state == State::Read) {
    n.state = State::Taken;
    --held_;
    heldBytes_ -= n.bytes;
    if (n.capture.Opened()) --handles_;
    out = std::move(n.capture);
    prepared = std::move(n.prepared);
    taken_ += n.byWorker;
    // Workers that ran ahead to the end of the window wait until half of it is taken, and
    // then read on for a while: a wake costs two switches of threads.
    if (windowFull_ && !Full() && reading_ + held_ <= kWindow / 2 && heldBytes_ <= kHeldBytes / 2) {
      windowFull_ = false;
      Wake(queue_.size());
    }
    return true;
  }
  if (n.state == State::Queued) {
    queue_.erase(node);
    n.state = State::Taken;
    ChildSettled(n.parent);
  }
  return false;
}

void FolderReadAhead::Done(int node, const platform::Folder* dir, std::span<const Child> children,
                           std::vector<int>& nodes) {
  platform::Lock l(mutex_);
  Node* n = nodes_[size_t(node)].get();
  bool guessed = n->children.size() == children.size();
  for (size_t i = 0; guessed && i < children.size(); ++i)
    guessed = nodes_[size_t(n->children[i])]->ordinal == children[i].ordinal;
  if (!guessed) {
    std::vector<int> wrong;
    wrong.swap(n->children);
    for (int c : wrong) Drop(c);
    AddChildren(node, children);
  }
  nodes.assign(n->children.begin(), n->children.end());
  if (n->waiting > 0 && !n->kept.IsOpen() && dir && dir->IsOpen() && handles_ < handleBudget_) KeepHandle(*n, *dir);
  n->done = true;
  if (n->waiting > 0) {
    StartWorkers();
    Wake(n->waiting);
  }
  if (n->alive == 0) Free(node);
}

void FolderReadAhead::Drop(int node) {
  Node& d = *nodes_[size_t(node)];
  switch (d.state) {
    case State::Queued:
      queue_.erase(node);
      d.state = State::Dropped;
      ChildSettled(d.parent);
      Free(node);
      break;
    case State::Reading:  // the worker frees it
      d.state = State::Dropped;
      break;
    case State::Read: {
      std::vector<int> children;
      children.swap(d.children);
      d.state = State::Dropped;
      --held_;
      heldBytes_ -= d.bytes;
      if (d.capture.Opened()) --handles_;
      d.capture = {};
      d.prepared.clear();
      // Children still being read keep the node (and the handle they are opened below).
      ++d.alive;
      for (int c : children) Drop(c);
      if (--d.alive == 0) Free(node);
      break;
    }
    case State::Taken:
    case State::Dropped:
      break;
  }
}

void FolderReadAhead::Free(int node) {
  for (;;) {
    Node& d = *nodes_[size_t(node)];
    const int parent = d.parent;
    if (d.kept.IsOpen()) --handles_;
    d = Node{};
    free_.push_back(node);
    if (parent == kNone) return;
    Node& p = *nodes_[size_t(parent)];
    if (--p.alive > 0 || !(p.done || p.state == State::Dropped)) return;
    node = parent;
  }
}

bool FolderReadAhead::Full() const {
  return reading_ + held_ >= kWindow || heldBytes_ >= kHeldBytes || handles_ + 2 > handleBudget_;
}

bool FolderReadAhead::Slow() const { return readTime_ > kSlowRead; }

int FolderReadAhead::Pick() {
  if (Full()) {
    windowFull_ = true;
    return kNone;
  }
  int seen = 0;
  for (int id : queue_) {
    if (++seen > kCandidates) break;
    if (nodes_[size_t(nodes_[size_t(id)]->parent)]->kept.IsOpen()) return id;
  }
  return kNone;
}

void FolderReadAhead::StartWorkers() {
  if (started_) return;
  started_ = true;
  for (size_t i = 0; i < plans_.size(); ++i) {
    auto t = std::make_unique<platform::Thread>();
    Plan* p = plans_[i].get();
    const bool extra = i >= quickReads_;
    if (t->Start([this, p, extra] { Work(*p, extra); })) threads_.push_back(std::move(t));
  }
}

// An extra worker reads only while reads wait on the disk; otherwise it sleeps, and is not
// woken for work that the others take.
void FolderReadAhead::Work(Plan& plan, bool extra) {
  platform::DirectorySearch search;
  search.SetShortNames(shortNames_);
  platform::Lock l(mutex_);
  for (;;) {
    int id = kNone;
    while (!stop_ && ((extra && !Slow()) || (id = Pick()) == kNone)) {
      size_t& idle = extra ? idleExtra_ : idle_;
      ++idle;
      (extra ? extra_ : work_).Wait(l);
      --idle;
    }
    if (stop_) return;
    Read(l, id, plan, search, true);
  }
}

void FolderReadAhead::Read(platform::Lock& l, int id, Plan& plan, platform::DirectorySearch& search, bool worker) {
  struct Found {
    std::u16string name;
    uint64_t inode;
    uint32_t ordinal;
  };
  std::vector<Found> found;
  std::string prep;
  Node& n = *nodes_[size_t(id)];
  queue_.erase(id);
  n.state = State::Reading;
  ++reading_;
  handles_ += 2;  // the folder, and a handle kept for its children
  const platform::Folder& parent = nodes_[size_t(n.parent)]->kept;  // open while this is read
  const std::u16string name = n.name;
  const uint64_t inode = n.inode;
  platform::FolderCapture capture;
  Prepared prepared;
  platform::Folder kept;
  const auto start = std::chrono::steady_clock::now();
  {
    platform::Unlocked free(l);
    // Whatever fails here (memory) leaves the folder to the walk, which meets the failure
    // itself when it reads the folder.
    try {
      if (!search.OpenChild(parent, name, inode)) {
        search.Capture(kFolderBytes);
        while (search.Next()) {
          if (search.IsDirectory() && !search.IsLink() && plan.Enters(search))
            found.push_back({search.Name(), search.EntryInode(), search.Ordinal()});
          prep.clear();
          if (plan.Prepare(search, prep)) prepared.emplace_back(search.Ordinal(), std::move(prep));
        }
      }
      capture = search.TakeCapture();
      if (!found.empty() && capture.Opened()) capture.Dir().Duplicate(kept);
    } catch (...) {
      search.Close();
      capture = {};
      prepared.clear();
      found.clear();
    }
  }
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  readTime_ = (readTime_ * 7 + uint64_t(took.count())) / 8;
  --reading_;
  handles_ -= 2;
  ChildSettled(n.parent);
  if (n.state == State::Dropped) {
    capture = {};
    kept.Close();
    Free(id);
  } else {
    n.state = State::Read;
    n.byWorker = worker;
    ++held_;
    n.bytes = capture.Bytes();
    for (const auto& p : prepared) n.bytes += p.second.size();
    heldBytes_ += n.bytes;
    if (capture.Opened()) ++handles_;
    n.capture = std::move(capture);
    n.prepared = std::move(prepared);
    if (!found.empty()) {
      try {
        std::vector<Child> children;
        children.reserve(found.size());
        for (const Found& f : found) children.push_back({f.name, f.inode, f.ordinal});
        AddChildren(id, children);
      } catch (...) {  // no guesses then: the walk hands the folders over (Done)
        std::vector<int> made;
        made.swap(n.children);
        for (int c : made) Drop(c);
      }
      if (kept.IsOpen() && n.waiting > 0) {
        n.kept = std::move(kept);
        ++handles_;
      }
      Wake(worker && n.waiting > 0 ? n.waiting - 1 : n.waiting);  // a worker goes on with one itself
    }
  }
  if (walkWaits_) settled_.WakeOne();
}

// Wakes as many idle workers as there is new work for (the extra ones only while reads are
// slow): a wake costs a switch of threads.
void FolderReadAhead::Wake(size_t work) {
  const auto wake = [&work](platform::Condition& c, size_t idle) {
    const size_t n = std::min(work, idle);
    if (n == idle && n > 0) {
      c.WakeAll();
    } else {
      for (size_t i = 0; i < n; ++i) c.WakeOne();
    }
    work -= n;
  };
  wake(work_, idle_);
  if (Slow()) wake(extra_, idleExtra_);
}

}  // namespace kx
