// What the script library asks of the file system before it acts: whether an entry is there
// and of which kind, whether a file takes writing. The os.path queries, its file operations,
// the listings and the zip module share them.
//
// A path holding a zero character names no entry: the system would see only the text before
// it. Every test here is false for such a path, and a caller that creates or changes
// something refuses it (HoldsZeroChar) before the system sees it.
#pragma once

#include <string>
#include <string_view>

namespace kx {

bool HoldsZeroChar(std::u16string_view Path);

// An entry that is no folder. A link counts when it is no folder link and its target opens
// for reading.
bool IsExistingFile(const std::u16string& Path);
// A folder; a link counts when its target opens as a folder. An entry that cannot be looked
// at for another reason than its absence (a folder on the way without search permission)
// counts as a folder.
bool IsExistingDirectory(const std::u16string& Path);
// Any entry; a link counts when its target opens for reading as a file, so a folder link
// does not.
bool IsExistingEntry(const std::u16string& Path);
// The entry itself is a folder or a link to one.
bool HasDirectoryAttribute(const std::u16string& Path);
// An existing file that cannot be opened for writing (any error counts as read-only).
bool IsFileReadOnly(const std::u16string& Path);
// What a rename must find at its source and must not find at its target: any entry, a link
// only when its target is a file (a folder link or a broken link counts as absent).
bool ExistsForRename(const std::u16string& Path);

}  // namespace kx
