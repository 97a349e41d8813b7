// Test helpers that only the Windows lane has.
#pragma once

#include <string>

#include "test_support.h"

namespace kxtest {

// True when the tests run under Wine.
bool UnderWine();
// Makes `link` a symbolic link to `target` (absolute, or relative to the link's folder).
// Under Wine it is a link of the host's file system made by its own `ln`, which Wine shows
// as a reparse point with tag 0 and follows whatever the flags say; on Windows a directory
// symbolic link. Throws when it cannot be made.
void MakeFolderLink(const std::string& target, const std::string& link);

}  // namespace kxtest
