/*
 * Gives the fuzz targets a scratch folder, a way to empty and enter its work subfolder, a sorted
 * folder listing, a binary file writer and an aborting failure report. Scratch holds a
 * function-local static TempDir, so the folder is made on the first call and shared by every later
 * call. ResetWork builds on Scratch and stops through Fail on any error. Fail is the one exit for
 * a broken property.
 */
#include "fuzz_support.h"

#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace kxfuzz {

const std::string& Scratch() {
  // Built on the first call and kept until static destruction, so every call gets the same folder.
  static const kxtest::TempDir folder;
  return folder.path();
}

std::string ResetWork() {
  const std::string work = Scratch() + "/work";
  std::error_code ec;
  // Leaves the work folder first, because the current folder may be inside the tree removed below.
  fs::current_path(Scratch(), ec);
  if (ec) Fail("cannot enter the scratch folder", ec.message());
  // A script may have taken the owner's rights away (on a copy of a read-only file): give
  // them back before removing.
  for (auto it = fs::recursive_directory_iterator(work, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // Symlinks are skipped because permissions follows a link, and its target may lie outside the
    // work folder.
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // On the first call the work folder does not exist yet, so the iterator leaves an error here;
  // clearing it keeps that from being reported as a failed removal.
  ec.clear();
  fs::remove_all(work, ec);
  if (ec) Fail("cannot empty the work folder", ec.message());
  fs::create_directory(work, ec);
  fs::current_path(work, ec);
  if (ec) Fail("cannot enter the work folder", ec.message());
  return work;
}

std::string ListNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets ec, and the loop then yields nothing, so the result is an
  // empty string.
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += n + "\n";
  return out;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) Fail("cannot write", path);
}

void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz property broken: %s %.*s\n", what, int(detail.size()), detail.data());
  // Aborting rather than exiting makes libFuzzer treat the run as a crash and keep the input.
  std::abort();
}

}  // namespace kxfuzz
