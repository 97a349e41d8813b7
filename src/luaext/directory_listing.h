// Directory listings of the script library (os.path.list, os.path.listinfo) and creating a
// folder with its missing parents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/string_list.h"

namespace kx {

struct TFileEntryItem {
  std::u16string FilePath;  // the folder holding the entry, as the walk built it
  std::u16string FileName;
  std::u16string ShortFileName;  // no 8.3 names here: always empty
  double CreationTime = 0;       // local date-times, 2 s resolution; 0 when unknown
  double LastAccessTime = 0;
  double LastWriteTime = 0;
  int64_t FileSize = 0;  // 0 for a folder
  uint32_t FileAttributes = 0;
  bool IsDir = false;
};
using PFileEntryItem = TFileEntryItem*;

// Owns its records.
class TFileEntryList {
 public:
  size_t Count() const { return items_.size(); }
  void Add(std::unique_ptr<TFileEntryItem> item) { items_.push_back(std::move(item)); }
  void Delete(size_t Index) { items_.erase(items_.begin() + static_cast<ptrdiff_t>(Index)); }
  void Clear() { items_.clear(); }
  PFileEntryItem GetItem(size_t Index) const { return items_[Index].get(); }
  // Folder and name joined; a bare folder without its trailing separator.
  std::u16string GetFullName(size_t Index) const;
  const std::u16string& GetFilePath(size_t Index) const { return items_[Index]->FilePath; }
  const std::u16string& GetFileName(size_t Index) const { return items_[Index]->FileName; }
  const std::u16string& GetShortFileName(size_t Index) const { return items_[Index]->ShortFileName; }
  double GetCreationTime(size_t Index) const { return items_[Index]->CreationTime; }
  double GetLastAccessTime(size_t Index) const { return items_[Index]->LastAccessTime; }
  double GetLastWriteTime(size_t Index) const { return items_[Index]->LastWriteTime; }
  int64_t GetFileSize(size_t Index) const { return items_[Index]->FileSize; }
  uint32_t GetFileAttributes(size_t Index) const { return items_[Index]->FileAttributes; }
  bool GetIsDir(size_t Index) const { return items_[Index]->IsDir; }
  // Ascending by full name, ignoring case.
  void SortByFullName();

 private:
  std::vector<std::unique_ptr<TFileEntryItem>> items_;
};

// `PathMask` is a folder and a name part of ";"-separated masks. ListDirectory takes masks in
// braces as regular expressions and gives full paths; ListDirectoryEntries takes every mask as
// a wildcard. Both sorted by full path ignoring case; empty on any failure. Folder links are
// listed but never entered, and no folder is entered twice.
TStringList ListDirectory(const std::u16string& PathMask, bool Recursive, bool IncludeHidden, bool IncludeFiles,
                          bool IncludeDirs);
std::unique_ptr<TFileEntryList> ListDirectoryEntries(const std::u16string& PathMask, bool Recursive,
                                                     bool IncludeHidden, bool IncludeFiles, bool IncludeDirs);

// Creates `Dir` and every missing parent; true when the folder exists afterwards.
bool ForceDirectory(const std::u16string& Dir);

}  // namespace kx
