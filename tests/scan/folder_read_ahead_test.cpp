// A walk whose folders workers read ahead meets every entry in the order of the walk alone,
// whatever the workers guess, and takes most folders from them.
#include "scan/folder_read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/utf8.h"
#include "scan/folder_walk.h"
#include "test_support.h"

namespace {

using kx::FolderReadAhead;
using kx::FolderWalk;
using Rule = std::function<bool(std::u16string_view name)>;

// A name shorter than four units gives substr its whole self, which can't equal "skip".
bool Skipped(std::u16string_view name) { return name.substr(0, 4) == u"skip"; }

struct Visitor {
  Rule enters;
  size_t stopAfter = SIZE_MAX;
  bool* canceled = nullptr;
  std::vector<std::string> seen;
  size_t prepared = 0, preparedWrong = 0;

  // Note spins for 50 µs, records "D " or "F " with the entry's path, and sets the walk's cancel
  // flag once stopAfter entries are seen.
  void Note(const char* kind, FolderWalk& w) {
    // Work on every entry, as the lister's lines are, lets the workers get ahead.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    seen.push_back(kind + kx::platform::ToUtf8(w.EntryPath()));
    if (seen.size() >= stopAfter) *canceled = true;
  }
  bool Directory(FolderWalk& w, kx::platform::DirectorySearch& s) {
    Note("D ", w);
    // The return value decides whether the walk goes into this folder.
    return enters(s.Name());
  }
  void File(FolderWalk& w, kx::platform::DirectorySearch& s) {
    Note("F ", w);
    // A prepared text is checked only when read-ahead is on; a mismatch would mean a worker's text
    // was handed to another entry.
    if (const std::string* p = w.ReadAhead() ? w.Prepared() : nullptr) {
      ++prepared;
      if (*p != kx::platform::ToUtf8(s.Name())) ++preparedWrong;
    }
  }
};

// guess tells the workers which folders to read ahead; Prepare stores each file's name, so
// Visitor::File can check that it reaches the matching entry.
struct GuessingPlan : FolderReadAhead::Plan {
  Rule guess;
  explicit GuessingPlan(Rule g) : guess(std::move(g)) {}
  bool Enters(kx::platform::DirectorySearch& s) override { return guess(s.Name()); }
  bool Prepare(kx::platform::DirectorySearch& s, std::string& out) override {
    if (s.IsDirectory()) return false;
    out = kx::platform::ToUtf8(s.Name());
    return true;
  }
};

// Four levels of four folders (one of them "skip…"), three files in each.
void MakeTree(const kxtest::TempDir& t) {
  // Each level puts three files in every folder of the level before and makes a, b, skip and c
  // below it: 85 folders get files (255 in all), and 340 folders are made.
  std::vector<std::string> level{""};
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<std::string> next;
    for (const std::string& d : level) {
      for (int f = 0; f < 3; ++f) t.File(d + "f" + std::to_string(f) + ".txt", "x");
      for (const char* name : {"a", "b", "skip", "c"}) {
        next.push_back(d + name + std::to_string(depth) + "/");
        t.Dir(next.back());
      }
    }
    level = std::move(next);
  }
}

struct Outcome {
  std::vector<std::string> seen;
  size_t taken = 0, prepared = 0, preparedWrong = 0;
};

// Runs one walk of top, with workers when ahead is set; taken is the number of folders the walk
// got from them.
Outcome Walk(const std::string& top, Rule enters, Rule guess, bool ahead, size_t stopAfter = SIZE_MAX) {
  std::u16string current;
  bool canceled = false;
  Visitor v;
  v.enters = std::move(enters);
  v.stopAfter = stopAfter;
  v.canceled = &canceled;
  FolderWalk walk(current, canceled, false);
  if (ahead) walk.ReadAhead(std::make_unique<FolderReadAhead>([&] { return std::make_unique<GuessingPlan>(guess); },
                                                             2, 2, false, 64));
  walk.Run(v, kx::platform::FromUtf8(top), true);
  Outcome o{std::move(v.seen), 0, v.prepared, v.preparedWrong};
  if (ahead) o.taken = walk.ReadAhead()->FoldersTaken();
  return o;
}

TEST(FolderReadAhead, TheWalkMeetsEveryEntryInItsOwnOrder) {
  kxtest::TempDir t;
  MakeTree(t);
  const Rule all = [](std::u16string_view) { return true; };
  const Rule none = [](std::u16string_view) { return false; };
  const Rule notSkipped = [](std::u16string_view n) { return !Skipped(n); };
  struct Case {
    const char* what;
    Rule enters, guess;
  } cases[] = {
      {"the workers guess right", notSkipped, notSkipped},
      {"they guess folders the walk leaves out", notSkipped, all},
      {"they guess nothing: the walk hands them its folders", all, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome alone = Walk(t.path(), c.enters, c.guess, false);
    // More than 250 entries shows the walk reached the deep levels.
    ASSERT_GT(alone.seen.size(), 250u);
    size_t taken = 0, prepared = 0;
    // Worker timing differs from run to run, so the thresholds below apply to sums over five
    // rounds, while order and correctness are checked in each.
    for (int round = 0; round < 5; ++round) {
      const Outcome ahead = Walk(t.path(), c.enters, c.guess, true);
      EXPECT_EQ(ahead.seen, alone.seen);
      EXPECT_EQ(ahead.preparedWrong, 0u);
      taken += ahead.taken;
      prepared += ahead.prepared;
    }
    EXPECT_GT(taken, 25u) << "folders read by the workers";
    EXPECT_GT(prepared, 100u);
  }
}

// A walk stopped half-way stops its workers too (no hang, nothing left running).
TEST(FolderReadAhead, ACanceledWalkEnds) {
  kxtest::TempDir t;
  MakeTree(t);
  const Rule all = [](std::u16string_view) { return true; };
  // At the 100th entry Note sets the cancel flag; both walks must stop there, with no further
  // entry and the same 100 entries.
  const Outcome alone = Walk(t.path(), all, all, false, 100);
  const Outcome ahead = Walk(t.path(), all, all, true, 100);
  EXPECT_EQ(ahead.seen, alone.seen);
  EXPECT_EQ(ahead.seen.size(), 100u);
}

}  // namespace

// Folder reads that wait (on a cold disk, a network share) overlap beyond the processors:
// the disk answers many at once.
TEST(FolderReadAhead, ReadsThatWaitOverlapBeyondTheProcessors) {
  // Each Prepare counts itself in flight, raises most when it is higher, waits 2 ms as a slow read
  // would, and prepares nothing.
  struct WaitingPlan : FolderReadAhead::Plan {
    std::atomic<int>* inFlight;
    std::atomic<int>* most;
    bool Enters(kx::platform::DirectorySearch&) override { return true; }
    bool Prepare(kx::platform::DirectorySearch&, std::string&) override {
      const int now = ++*inFlight;
      // compare_exchange_weak reloads m when it fails, so the loop ends once most is at least now.
      for (int m = most->load(); now > m && !most->compare_exchange_weak(m, now);) {
      }
      kx::platform::SleepMs(2);
      --*inFlight;
      return false;
    }
  };
  kxtest::TempDir t;
  MakeTree(t);
  std::atomic<int> inFlight{0}, most{0};
  std::u16string current;
  bool canceled = false;
  Visitor v;
  v.enters = [](std::u16string_view) { return true; };
  v.canceled = &canceled;
  FolderWalk walk(current, canceled, false);
  walk.ReadAhead(std::make_unique<FolderReadAhead>(
      [&] {
        auto p = std::make_unique<WaitingPlan>();
        p->inFlight = &inFlight;
        p->most = &most;
        return p;
      },
      8, 2, false, 64));
  walk.Run(v, kx::platform::FromUtf8(t.path()), true);
  // Two processors, and the walk reading a folder itself.
  EXPECT_GT(most.load(), 3);
}
