// Test helpers that only the Windows lane has.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace kxtest {

// True when the tests run under Wine.
bool UnderWine();
// Makes `link` a symbolic link to `target` (absolute, or relative to the link's folder).
// Under Wine it is a link of the host's file system made by its own `ln`, which Wine shows
// as a reparse point with tag 0 and follows whatever the flags say; on Windows a directory
// symbolic link. Throws when it cannot be made.
void MakeFolderLink(const std::string& target, const std::string& link);

// A program started beside the test as Run starts it, to be ended from outside at a point the
// test chooses. Ended by force if it still runs when the object goes.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& argv, const std::string& stdinText = "", const std::string& cwd = "",
                 const std::vector<std::string>& env = {}, bool oneProcessor = false);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  bool Running() const;
  // Under Wine: the host's SIGINT to the Wine process whose arguments hold `marker` (Wine
  // then runs the console's control handlers with CTRL_C_EVENT); true once the program ended,
  // within ten seconds.
  bool InterruptThroughHost(const std::string& marker);
  // Waits at most `timeoutMs` for the end; a program still running then is ended by force
  // and reported with status -1.
  RunResult Finish(unsigned long timeoutMs = 0xFFFFFFFF);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kxtest
