/* walk_limit_win32: the Windows counterpart of walk_limit.c, the limit of a single-threaded,
 * depth-first walk through the system's directory search.
 *
 * usage: walk_limit_win32 DIR          print "path size" of every file below DIR
 *        walk_limit_win32 DIR .txt     only of the files whose name ends in ".txt" (any case)
 *
 * Per folder: FindFirstFileExW (FindExInfoBasic: no short names; FIND_FIRST_EX_LARGE_FETCH) +
 * FindNextFileW until the end + FindClose; nothing else per entry. Links and junctions are
 * not entered. Output goes through one 256 KiB buffer as UTF-8.
 * Build: x86_64-w64-mingw32-gcc -O2 -municode -o walk_limit_win32.exe walk_limit_win32.c
 */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static char out[1 << 18];
static size_t outlen;
static const wchar_t *suffix;
static size_t suflen;
static wchar_t path[32768];

static void flush(void) {
  DWORD done;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out, (DWORD)outlen, &done, NULL);
  outlen = 0;
}

static void emit(size_t len, unsigned long long size) {
  if (outlen + 4 * len + 32 > sizeof out) flush();
  outlen += (size_t)WideCharToMultiByte(CP_UTF8, 0, path, (int)len, out + outlen, (int)(sizeof out - outlen), NULL, NULL);
  outlen += (size_t)sprintf(out + outlen, " %llu\n", size);
}

static void walk(size_t len) {
  WIN32_FIND_DATAW fd;
  wcscpy(path + len, L"\\*");
  HANDLE h = FindFirstFileExW(path, FindExInfoBasic, &fd, FindExSearchNameMatch, NULL, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const wchar_t *n = fd.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    size_t nl = wcslen(n);
    if (len + 1 + nl + 3 >= sizeof path / sizeof *path) continue;
    path[len] = L'\\';
    wcscpy(path + len + 1, n);
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) walk(len + 1 + nl);
    } else if (!suffix || (nl >= suflen && _wcsicmp(n + nl - suflen, suffix) == 0)) {
      emit(len + 1 + nl, ((unsigned long long)fd.nFileSizeHigh << 32) | fd.nFileSizeLow);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

int wmain(int argc, wchar_t **argv) {
  if (argc < 2 || argc > 3) {
    fputs("usage: walk_limit_win32 DIR [SUFFIX]\n", stderr);
    return 2;
  }
  if (argc == 3) suffix = argv[2], suflen = wcslen(suffix);
  size_t len = wcslen(argv[1]);
  if (len + 3 >= sizeof path / sizeof *path) return 2;
  wcscpy(path, argv[1]);
  while (len > 0 && path[len - 1] == L'\\') --len;
  walk(len);
  flush();
  return 0;
}
