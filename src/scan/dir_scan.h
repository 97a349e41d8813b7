// TBrixDirScan: walks one start directory (optionally with all subdirectories) and reports
// every directory it meets and every file whose name matches the mask list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/directory_search.h"
#include "platform/file_system.h"
#include "scan/folder_walk.h"

namespace kx {

class MaskList;

// Directory filter (bit n = member n).
enum TDirAtts : uint8_t {
  daIncludeHidden = 1 << 0,
  daIncludeSystem = 1 << 1,
  daOnlyCompressed = 1 << 2,
  daOnlyReadonly = 1 << 3,
};
using TDirAttsSet = uint8_t;

// File filter.
enum TFileAtts : uint8_t {
  faIncludeHidden = 1 << 0,
  faIncludeSystem = 1 << 1,
  faOnlyArchive = 1 << 2,
  faOnlyCompressed = 1 << 3,
  faOnlyReadonly = 1 << 4,
};
using TFileAttsSet = uint8_t;

// The find data of a reported entry. The walk fills it only when someone asks: most
// entries of a large tree need nothing but their name.
class TEntryData {
 public:
  explicit TEntryData(platform::DirectorySearch& search, const std::string* prepared = nullptr)
      : search_(&search), prepared_(prepared) {}
  explicit TEntryData(const platform::TFindData& data) : data_(&data) {}
  const platform::TFindData& Get() { return data_ ? *data_ : search_->Data(); }
  // The entry's folder while the walk has it open (files are then opened relative to it);
  // null when only the path is known.
  const platform::Folder* Folder() const { return search_ ? &search_->Dir() : nullptr; }
  // The listing says: a regular file (not a link).
  bool IsRegular() const { return search_ && search_->IsRegular(); }
  // What TBrixDirScan::PrepareFile made of the file on a worker thread; null when nothing.
  const std::string* Prepared() const { return prepared_; }

 private:
  platform::DirectorySearch* search_ = nullptr;
  const platform::TFindData* data_ = nullptr;
  const std::string* prepared_ = nullptr;
};

// An exception that must end the whole run, not just the walk: an event handler throws
// (something derived from) it, and Execute lets it pass, as it lets std::bad_alloc pass;
// every other failure inside the walk makes Execute return false.
struct WalkAbort {
  virtual ~WalkAbort() = default;
};

using TProcessDirectory = std::function<void(const std::u16string& path, TEntryData& data, bool& use)>;
using TProcessFile = std::function<void(const std::u16string& path, TEntryData& data)>;

class TBrixDirScan {
 public:
  TBrixDirScan();
  virtual ~TBrixDirScan();
  TBrixDirScan(const TBrixDirScan&) = delete;
  TBrixDirScan& operator=(const TBrixDirScan&) = delete;

  // Compiles the masks, walks and raises the events. False when the masks cannot be
  // compiled, the start directory cannot be used, Execute is already running, or a
  // failure interrupted the walk. A lack of memory (std::bad_alloc) reaches the caller.
  bool Execute();
  // Stops the running walk at the next entry.
  void Cancel() { FCanceled = true; }

  bool AllowRegEx = true;
  bool AllowPhonetic = true;
  bool Subdirectories = true;
  // Whether the entries' find data carries their short names (costly to ask on Windows).
  bool ShortNames = true;
  TDirAttsSet DirectoryAttributes = 0;
  TFileAttsSet FileAttributes = 0;
  TProcessDirectory OnProcessDirectory;
  TProcessFile OnProcessFile;

  // Worker threads may read the walk's folders ahead (FolderReadAhead): only where the
  // events neither change the tree nor decide what is entered beyond the attribute filters.
  // What they read besides the names: the find data of every reported file or folder when
  // the events ask for it, and what PrepareFile makes of a reported file (called on the
  // workers; true when it made something, which the event finds in TEntryData::Prepared).
  bool ReadAhead = false;
  bool FileDataWanted = false, DirectoryDataWanted = false;
  std::function<bool(platform::DirectorySearch& file, std::string& out)> PrepareFile;

  const std::u16string& CurDirectory() const { return FCurDirectory; }
  const std::u16string& Directory() const { return FDirPath; }
  void SetDirectory(std::u16string dir) { FDirPath = std::move(dir); }
  const std::u16string& FileName() const { return FWildcard; }
  // Stores the mask list without leading and trailing characters up to U+0020.
  void SetFileName(std::u16string_view masks);

 private:
  friend class FolderWalk;  // the walk's visitor
  bool Directory(FolderWalk& walk, platform::DirectorySearch& s);
  void File(FolderWalk& walk, platform::DirectorySearch& s);
  bool DirectoryPasses(platform::DirectorySearch& s, bool hidden, bool system) const;
  bool FilePasses(platform::DirectorySearch& s, bool hidden) const;
  std::unique_ptr<FolderReadAhead::Plan> MakePlan() const;
  class Plan;

  MaskList* FMasks = nullptr;  // while Execute runs
  bool FCanceled = false;
  bool FProcessing = false;
  std::u16string FCurDirectory;
  std::u16string FDirPath;
  std::u16string FWildcard;
};

}  // namespace kx
