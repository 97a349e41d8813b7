/*
 * Runs a folder walk from a start path, offering each folder to OnProcessDirectory and each
 * matching file to OnProcessFile. Execute checks the start, compiles the masks and offers the
 * start folder first. It then runs a FolderWalk, which calls back Directory and File for each
 * entry. With ReadAhead and Subdirectories set, workers apply the same filters through Plan
 * objects that MakePlan builds, each with its own masks.
 */
#include "scan/dir_scan.h"

#include <new>

#include "platform/utf8.h"
#include "scan/mask_list.h"
#include "text/case_tables.h"
#include "text/path.h"
#include "text/string_utils.h"

namespace kx {

// ---------------------------------------------------------------- the walk

TBrixDirScan::TBrixDirScan() = default;
TBrixDirScan::~TBrixDirScan() = default;

void TBrixDirScan::SetFileName(std::u16string_view masks) { FWildcard = Trim(masks); }

namespace {

// Sets the flag for the scope and clears it on every exit, exceptions included, so a later Execute
// can run again.
struct ProcessingGuard {
  bool& flag;
  explicit ProcessingGuard(bool& f) : flag(f) { flag = true; }
  ~ProcessingGuard() { flag = false; }
};

}  // namespace

bool TBrixDirScan::Execute() {
  // A call made while a walk is running returns false and changes no state.
  if (FProcessing) return false;
  ProcessingGuard guard(FProcessing);
  std::unique_ptr<MaskList> masks = MaskList::Compile(FWildcard, AllowRegEx, AllowPhonetic);
  // A mask text that does not compile ends with false before any folder is looked at.
  if (!masks) return false;
  FCanceled = false;
  try {
    std::u16string start = Trim(FDirPath);
    // One trailing separator goes; the root stays the root.
    start.resize(RemoveTrailingSeparator(start).size());
    if (start.empty() || !platform::DirectoryExists(start)) return false;
    // FDirPath is rewritten only once the trimmed start is known to be an existing folder.
    FDirPath = start;
    // A drive root has no directory entry of its own: its find data is all zero.
    platform::TFindData self{};
    const bool driveRoot = platform::NativePathStyle().drives && IsRootPath(start);
    if (!driveRoot && platform::FindEntry(start, self)) return false;
    bool use = true;
    if (OnProcessDirectory) {
      TEntryData data(self);
      OnProcessDirectory(start, data, use);
    }
    // A start that the callback refuses counts as success with nothing walked.
    if (!use) return true;
    // Points into the local masks; File relies on it, so it is set only for the length of Run.
    FMasks = masks.get();
    FolderWalk walk(FCurDirectory, FCanceled, ShortNames);
    if (ReadAhead && Subdirectories)
      walk.ReadAhead(FolderReadAhead::Create([this] { return MakePlan(); }, ShortNames));
    walk.Run(*this, start, Subdirectories);
    FMasks = nullptr;
    return true;
  } catch (const WalkAbort&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // a lack of memory is no quiet end of the walk: the caller reports it
  } catch (...) {
    return false;
  }
}

bool TBrixDirScan::DirectoryPasses(platform::DirectorySearch& s, bool hidden, bool system) const {
  // The filter flags only exclude: an entry fails as soon as one set condition is unmet, and
  // passes when none is set.
  TDirAttsSet f = DirectoryAttributes;
  if (!(f & daIncludeHidden) && hidden) return false;
  if (!(f & daIncludeSystem) && system) return false;
  if ((f & daOnlyCompressed) && !(s.Data().Attributes & platform::kAttrCompressed)) return false;
  if ((f & daOnlyReadonly) && !(s.Data().Attributes & platform::kAttrReadOnly)) return false;
  return true;
}

bool TBrixDirScan::FilePasses(platform::DirectorySearch& s, bool hidden) const {
  TFileAttsSet f = FileAttributes;
  if (!(f & faIncludeHidden) && hidden) return false;
  if (!(f & faIncludeSystem) && s.IsSystem()) return false;
  if ((f & faOnlyArchive) && !(s.Data().Attributes & platform::kAttrArchive)) return false;
  if ((f & faOnlyCompressed) && !(s.Data().Attributes & platform::kAttrCompressed)) return false;
  if ((f & faOnlyReadonly) && !(s.Data().Attributes & platform::kAttrReadOnly)) return false;
  return true;
}

bool TBrixDirScan::Directory(FolderWalk& walk, platform::DirectorySearch& s) {
  if (!DirectoryPasses(s, s.IsHidden(), s.IsSystem())) return false;
  bool use = true;
  if (OnProcessDirectory) {
    TEntryData data(s);
    OnProcessDirectory(walk.EntryPath(), data, use);
  }
  return use;
}

// Called for every entry of a walk: inlined into the walk.
[[gnu::always_inline]] inline void TBrixDirScan::File(FolderWalk& walk, platform::DirectorySearch& s) {
  // The cheaper name match runs before the attribute checks.
  if (!FMasks->Matches(s.Name()) || !FilePasses(s, s.IsHidden())) return;
  if (OnProcessFile) {
    // Prepared data is passed only when a read-ahead runs.
    TEntryData data(s, walk.ReadAhead() ? walk.Prepared() : nullptr);
    OnProcessFile(walk.EntryPath(), data);
  }
}

// ---------------------------------------------------------------- reading ahead

// The walk's filters as a worker applies them, with masks of its own (a compiled mask list
// keeps match state).
class TBrixDirScan::Plan : public FolderReadAhead::Plan {
 public:
  // Holds the scan by reference, so the plan must not outlive it.
  Plan(const TBrixDirScan& scan, std::unique_ptr<MaskList> masks) : scan_(scan), masks_(std::move(masks)) {}

  bool Enters(platform::DirectorySearch& s) override {
    return scan_.DirectoryPasses(s, s.IsHidden(), s.IsSystem());
  }

  bool Prepare(platform::DirectorySearch& s, std::string& out) override {
    // Folders are never prepared; when their data is wanted it is only fetched early, and only for
    // folders that pass.
    if (s.IsDirectory()) {
      if (scan_.DirectoryDataWanted && scan_.DirectoryPasses(s, s.IsHidden(), s.IsSystem())) s.Data();
      return false;
    }
    if (!scan_.FileDataWanted && !scan_.PrepareFile) return false;  // names are all the walk needs
    if (!masks_->Matches(s.Name()) || !scan_.FilePasses(s, s.IsHidden())) return false;
    if (scan_.FileDataWanted) s.Data();
    // Reports prepared output only when PrepareFile is set and accepts the file.
    return scan_.PrepareFile && scan_.PrepareFile(s, out);
  }

 private:
  const TBrixDirScan& scan_;
  std::unique_ptr<MaskList> masks_;
};

std::unique_ptr<FolderReadAhead::Plan> TBrixDirScan::MakePlan() const {
  return std::make_unique<Plan>(*this, MaskList::Compile(FWildcard, AllowRegEx, AllowPhonetic));
}

}  // namespace kx
