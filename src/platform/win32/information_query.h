// Internal to the Windows platform: questions asked of a handle by information class. Not
// every file system answers every class (FAT32 and exFAT refuse FileAttributeTagInfo, some
// redirectors one directory class or the other), so callers ask what all of them answer or
// fall back where a class is refused. Every such question goes through QueryInformation,
// where a test can make a class refused (tests/platform/win32/refused_information.h).
#pragma once

#include "platform/win32/windows_api.h"

namespace kx::platform::win32 {

// GetFileInformationByHandleEx; false with the last error set when the class is refused.
bool QueryInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS cls, void* buffer, DWORD size);

// True for the errors by which a file system says that it does not answer a class.
bool IsClassRefused(DWORD error);

}  // namespace kx::platform::win32
