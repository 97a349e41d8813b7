/*
 * Cuts path text by a PathStyle's delimiter set, separator character and drive flag, without
 * asking the file system. The splitting functions all start from the last delimiter found by
 * NameStart and return views into the caller's text, valid only while that text lives. DrivePart
 * supplies the drive or UNC prefix that Canonicalize, Combine and RelativePath keep apart from the
 * rest; these three build new strings. IsRootPath guards RemoveTrailingSeparator so that a root
 * keeps its separator.
 */
#include "text/path.h"

#include <vector>

#include "text/case_tables.h"

namespace kx {
namespace {

using View = std::u16string_view;

// Paths are split for every entry of a walk: a single delimiter is one compare.
bool IsDelimiter(char16_t c, const PathStyle& style) {
  return style.delimiters.size() == 1 ? c == style.delimiters[0] : style.delimiters.find(c) != View::npos;
}

bool IsSeparator(char16_t c, const PathStyle& style) {
  // With drives on, the colon ends a directory part but is no separator, so "C:" does not count as
  // ending in one.
  return IsDelimiter(c, style) && !(style.drives && c == u':');
}

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Length of DirectoryPrefix.
size_t NameStart(View path, const PathStyle& style) {
  size_t k = style.delimiters.size() == 1 ? path.rfind(style.delimiters[0]) : path.find_last_of(style.delimiters);
  return k == View::npos ? 0 : k + 1;
}

}  // namespace

View NamePart(View path, const PathStyle& style) { return path.substr(NameStart(path, style)); }

View DirectoryPrefix(View path, const PathStyle& style) { return path.substr(0, NameStart(path, style)); }

View DirectoryPart(View path, const PathStyle& style) {
  return RemoveTrailingSeparator(DirectoryPrefix(path, style), style);
}

View DirName(View path, const PathStyle& style) {
  const size_t end = NameStart(path, style);
  // end >= 2 keeps path[end - 2] in range. For "a/b", end is 2 and '/' follows 'a', giving "a";
  // "a//b" keeps "a//" because the second '/' follows a delimiter; "C:a" keeps "C:" because ':' is
  // no separator.
  if (end >= 2 && IsSeparator(path[end - 1], style) && !IsDelimiter(path[end - 2], style)) return path.substr(0, end - 1);
  return path.substr(0, end);
}

View ExtensionPart(View path, const PathStyle& style) {
  View name = NamePart(path, style);
  // Only the name part is searched, so a dot in a folder name never counts: "a.b/c" has no
  // extension.
  size_t dot = name.rfind(u'.');
  return dot == View::npos ? View() : name.substr(dot);
}

View WithoutExtension(View path, const PathStyle& style) {
  return path.substr(0, path.size() - ExtensionPart(path, style).size());
}

bool IsRootPath(View path, const PathStyle& style) {
  if (path.size() == 1) return IsSeparator(path[0], style);
  // "\\?\C:\" is "C:\" passed to the system as it stands: the drive's root too ("\\?\C:"
  // names the volume, no folder).
  constexpr View kVerbatim = u"\\\\?\\";
  // The prefix is four units long, so a length of seven leaves exactly a drive letter, a colon and
  // a separator at indices 4 to 6.
  if (style.drives && path.size() == kVerbatim.size() + 3 && path.starts_with(kVerbatim))
    return IsDriveLetter(path[4]) && path[5] == u':' && IsSeparator(path[6], style);
  if (!style.drives || path.size() < 2 || path.size() > 3 || !IsDriveLetter(path[0]) || path[1] != u':')
    return false;
  return path.size() == 2 || IsSeparator(path[2], style);
}

View DrivePart(View path, const PathStyle& style) {
  if (!style.drives) return {};
  if (path.size() >= 2 && path[1] == u':') return path.substr(0, 2);
  if (path.size() < 2 || !IsSeparator(path[0], style) || !IsSeparator(path[1], style)) return {};
  size_t at = 2;
  // For "\\srv\sh\x", the scan stops at the separator after "srv", steps over it, then stops after
  // "sh", giving "\\srv\sh". For "\\srv\", the break at the final separator gives "\\srv".
  for (int part = 0; part < 2 && at < path.size(); ++part) {
    while (at < path.size() && !IsSeparator(path[at], style)) ++at;  // the server, then the share
    if (part == 0 && at < path.size()) {
      if (at + 1 == path.size()) break;  // "\\server\": the server alone
      ++at;
    }
  }
  return path.substr(0, at);
}

bool HasTrailingSeparator(View path, const PathStyle& style) {
  return !path.empty() && IsSeparator(path.back(), style);
}

std::u16string AddPathSeparator(View path, const PathStyle& style) {
  std::u16string out;
  out.reserve(path.size() + 2);
  out = path;
  if (path.empty() || IsDelimiter(path.back(), style)) return out;
  // A lone letter is taken as a drive: "C" becomes "C:" and then "C:\".
  if (style.drives && path.size() == 1 && IsDriveLetter(path[0])) out += u':';
  out += style.separator;
  return out;
}

View RemoveTrailingSeparator(View path, const PathStyle& style) {
  if (HasTrailingSeparator(path, style) && !IsRootPath(path, style)) path.remove_suffix(1);
  return path;
}

std::u16string JoinPath(View dir, View name, const PathStyle& style) {
  std::u16string out;
  out.reserve(dir.size() + 1 + name.size());
  JoinPathInto(out, dir, name, style);
  return out;
}

void JoinPathInto(std::u16string& out, View dir, View name, const PathStyle& style) {
  out.assign(dir);
  if (!dir.empty()) {
    if (!IsDelimiter(dir.back(), style)) out += style.separator;
    // out.back() is either the added separator or dir's own last delimiter. A drive colon is no
    // separator, so "C:" + "\x" keeps its backslash, while "/" + "/etc" drops the extra one.
    if (IsSeparator(out.back(), style))
      while (!name.empty() && IsSeparator(name.front(), style)) name.remove_prefix(1);
  }
  out += name;
}

std::u16string Canonicalize(View path, const PathStyle& style) {
  if (path.empty()) return {};
  const View drive = DrivePart(path, style);
  const View rest = path.substr(drive.size());
  const bool rooted = !rest.empty() && IsSeparator(rest.front(), style);
  const bool trailing = !rest.empty() && IsSeparator(rest.back(), style);
  std::vector<View> parts;
  // Running up to i == rest.size() includes the text after the last separator; empty parts from
  // separator runs and "." parts are dropped.
  for (size_t i = 0; i <= rest.size();) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j], style)) ++j;
    const View c = rest.substr(i, j - i);
    if (c.empty() || c == u".") {
    } else if (c == u"..") {
      // "a/../../b" gives "../b": the first ".." removes "a", and the second is kept because the
      // path is relative. "/../b" gives "/b".
      if (!parts.empty() && parts.back() != u"..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(c);
    } else {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::u16string out(drive);
  if (rooted) out += style.separator;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += style.separator;
    out += parts[k];
  }
  // With no drive, no root and no parts, as for "a/..", the result is ".".
  if (out.empty()) return u".";
  if (trailing && !IsSeparator(out.back(), style)) out += style.separator;
  return out;
}

std::u16string Combine(View base, View part, const PathStyle& style) {
  if (base.empty()) return std::u16string(part);
  if (part.empty()) return std::u16string(base);
  // A part with its own drive or UNC prefix replaces base; a rooted "\b" on "C:\a" keeps base's
  // drive and gives "C:\b".
  if (!DrivePart(part, style).empty()) return std::u16string(part);
  if (IsSeparator(part.front(), style)) return std::u16string(DrivePart(base, style)) + std::u16string(part);
  return AddPathSeparator(base, style) + std::u16string(part);
}

std::u16string RelativePath(View base, View path, const PathStyle& style) {
  const char16_t sep = style.separator;
  std::u16string baseDir(base);
  if (baseDir.empty() || !IsSeparator(baseDir.back(), style)) baseDir += sep;
  const View pathDrive = DrivePart(path, style);
  // Drives compare ignoring case, so "C:" and "c:" match; without drives both sides are empty and
  // always match.
  if (LowerCase(DrivePart(baseDir, style)) != LowerCase(pathDrive)) return std::u16string(path);
  // Components of a directory part up to its last separator, lower-cased for comparing only.
  auto components = [&](View dir) {
    std::vector<std::u16string> out;
    size_t i = 0;
    for (size_t j = 0; j < dir.size(); ++j) {
      if (!IsSeparator(dir[j], style)) continue;
      out.push_back(LowerCase(dir.substr(i, j - i)));
      i = j + 1;
    }
    return out;
  };
  const View pathDir = DirectoryPrefix(path, style).substr(pathDrive.size());
  // The two drive parts are equal ignoring case and so have the same length, which lets the path's
  // drive length cut base too.
  const std::vector<std::u16string> b = components(DirectoryPrefix(baseDir, style).substr(pathDrive.size()));
  const std::vector<std::u16string> p = components(pathDir);
  size_t common = 0;
  while (common < b.size() && common < p.size() && b[common] == p[common]) ++common;
  std::u16string out;
  for (size_t k = common; k < b.size(); ++k) {
    out += u"..";
    out += sep;
  }
  // The path's own components after the shared ones, as written.
  size_t i = 0;
  // Walks pathDir past its first `common` separators so that the kept components use the path's
  // own case. With base "/a/b" and path "/A/c/f", "" and "a" are shared, one ".." is added and the
  // result is "../c/f".
  for (size_t k = 0, j = 0; k < common; ++j)
    if (IsSeparator(pathDir[j], style)) {
      ++k;
      i = j + 1;
    }
  out += pathDir.substr(i);
  out += NamePart(path, style);
  return out;
}

}  // namespace kx
