// Folders read ahead of a walk on worker threads. The walk still takes every folder in its
// own order and decides alone what it enters; the workers only guess (with the walk's own
// rules, see Plan) which folders it will reach next and read them first: entries, the find
// data the run will ask for, file contents (see Plan::Prepare). Nothing a worker does is seen
// until the walk takes the folder: a folder that failed to open is opened once more by the
// walk itself, a guess the walk does not follow is dropped.
//
// Folders form a tree of nodes; a node's key, the reversed positions of its ancestors among
// their siblings, orders them as the walk meets them, and the workers take the first ones
// (a bounded window; the top folder is the walk's own).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_search.h"
#include "platform/threads.h"

namespace kx {

class FolderReadAhead {
 public:
  // What a worker may tell of the walk's visitor ahead of it. Each worker has its own plan
  // and calls it on its thread: a plan never calls into the run (no hooks, no output).
  class Plan {
   public:
    virtual ~Plan() = default;
    // The walk enters the folder entry `s` (never a link: those are not asked).
    virtual bool Enters(platform::DirectorySearch& s) = 0;
    // Asks `s` now what the walk will ask of the entry (its find data); true when it also
    // prepared something for the walk in `prepared` (empty on entry; see Prepared).
    virtual bool Prepare(platform::DirectorySearch& s, std::string& prepared) { return false; }
  };
  using PlanMaker = std::function<std::unique_ptr<Plan>()>;

  // The entries of a read folder whose Prepare left something, by ordinal.
  using Prepared = std::vector<std::pair<uint32_t, std::string>>;

  // A read-ahead, or null where it would not help or could not hold its folders open: one
  // processor, or a tight limit of open files (the walk then reads alone, as before).
  static std::unique_ptr<FolderReadAhead> Create(const PlanMaker& makePlan, bool shortNames);
  // `workers` threads, of which `processors` read at once while folder reads are quick (a
  // warm cache: more would only take turns on the processors), and all while reads wait on
  // the disk or the network (a cold cache: a disk answers many requests at once).
  FolderReadAhead(const PlanMaker& makePlan, unsigned workers, unsigned processors, bool shortNames,
                  size_t handleBudget);
  ~FolderReadAhead();  // stops the workers
  FolderReadAhead(const FolderReadAhead&) = delete;
  FolderReadAhead& operator=(const FolderReadAhead&) = delete;

  static constexpr int kNone = -1;

  // The node of the walk's start folder, which the walk reads itself.
  int Top();
  // The walk reaches `node`: true with the folder as a worker read it (its Dir() is closed
  // when it could not be opened), false when the walk reads it itself.
  bool Take(int node, platform::FolderCapture& out, Prepared& prepared);
  // A folder the walk enters, as found in its parent's listing.
  struct Child {
    std::u16string_view name;
    uint64_t inode;
    uint32_t ordinal;
  };
  // The walk is done with `node`'s entries (`dir`: the folder, open, or null when it was not
  // read) and enters `children` (in listing order); `nodes` receives theirs.
  void Done(int node, const platform::Folder* dir, std::span<const Child> children, std::vector<int>& nodes);

  // Folders the walk took as the workers read them.
  size_t FoldersTaken() const { return taken_; }

 private:
  enum class State { Queued, Reading, Read, Taken, Dropped };
  struct Node {
    int parent = kNone;
    std::u16string name;
    uint64_t inode = 0;
    uint32_t ordinal = 0;
    std::vector<uint32_t> key;
    State state = State::Queued;
    platform::FolderCapture capture;  // when Read
    Prepared prepared;
    size_t bytes = 0;           // of capture and prepared
    std::vector<int> children;  // guessed by the worker that read it, or from Done
    platform::Folder kept;      // a handle of its own for opening the children
    uint32_t waiting = 0;       // children Queued or Reading
    uint32_t alive = 0;         // children not freed
    bool done = false;          // the walk is done with it
    bool byWorker = false;      // read by a worker (not by the walk in Take)
  };
  struct Order {
    const FolderReadAhead* self;
    bool operator()(int a, int b) const;
  };

  int NewNode(int parent, std::u16string_view name, uint64_t inode, uint32_t ordinal, uint32_t rank);
  void AddChildren(int node, std::span<const Child> children);
  bool Full() const;  // no worker may start another folder
  int Pick();
  void Work(Plan& plan, bool extra);
  // Reads the queued `node` (with `l` held, released meanwhile).
  void Read(platform::Lock& l, int node, Plan& plan, platform::DirectorySearch& search, bool worker);
  void ChildSettled(int parent);  // a child left Queued or Reading
  void Drop(int node);
  void Free(int node);
  void KeepHandle(Node& n, const platform::Folder& dir);
  void StartWorkers();
  void Wake(size_t work);
  bool Slow() const;  // folder reads wait on the disk

  platform::Mutex mutex_;
  platform::Condition work_;    // new work or stop
  platform::Condition extra_;   // the same for the extra workers
  platform::Condition settled_;  // a folder the walk waits for was read
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<int> free_;
  std::set<int, Order> queue_;
  std::unique_ptr<Plan> mainPlan_;  // for the folders the walk reads itself
  platform::DirectorySearch mainSearch_;
  std::vector<std::unique_ptr<Plan>> plans_;
  std::vector<std::unique_ptr<platform::Thread>> threads_;
  bool started_ = false;
  bool stop_ = false;
  bool walkWaits_ = false;  // the walk waits for a folder being read
  bool windowFull_ = false;  // a worker found the window full (Take wakes them on at half)
  size_t idle_ = 0;         // workers waiting for work
  size_t idleExtra_ = 0;    // extra workers waiting
  bool shortNames_;
  size_t reading_ = 0, held_ = 0, heldBytes_ = 0, handles_ = 0;
  size_t handleBudget_;
  size_t taken_ = 0;
  size_t quickReads_;        // workers reading while reads are quick; the rest are extra
  uint64_t readTime_ = 0;    // a moving mean of the time a folder read takes (ns)
};

}  // namespace kx
