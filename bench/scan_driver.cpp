// Drives the directory scanner alone over a tree and prints every matching file path,
// so a walk can be timed against find-like tools without the lister's columns and list.
// Usage: scan_driver TREE MASK
#include <string>

#include "platform/console.h"
#include "platform/utf8.h"
#include "scan/dir_scan.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    kx::platform::WriteStderr("usage: scan_driver TREE MASK\n");
    return 2;
  }
  kx::TBrixDirScan scan;
  scan.SetDirectory(kx::platform::FromUtf8(argv[1]));
  scan.SetFileName(kx::platform::FromUtf8(argv[2]));
  scan.Subdirectories = true;
  // Hidden and special entries too, so the printed set equals that of find -name.
  scan.DirectoryAttributes = kx::daIncludeHidden | kx::daIncludeSystem;
  scan.FileAttributes = kx::faIncludeHidden | kx::faIncludeSystem;
  std::string line;
  scan.OnProcessFile = [&line](const std::u16string& path, kx::TEntryData&) {
    line.clear();
    kx::platform::AppendUtf8(path, line);
    line += '\n';
    kx::platform::WriteStdout(line);
  };
  bool ok = scan.Execute();
  kx::platform::FlushStdout();
  if (!ok) {
    kx::platform::WriteStderr("scan_driver: walk failed\n");
    return 1;
  }
  return 0;
}
