#include "text/path.h"

namespace kx {
namespace {

using View = std::u16string_view;

// Paths are split for every entry of a walk: a single delimiter is one compare.
bool IsDelimiter(char16_t c, const PathStyle& style) {
  return style.delimiters.size() == 1 ? c == style.delimiters[0] : style.delimiters.find(c) != View::npos;
}

bool IsSeparator(char16_t c, const PathStyle& style) {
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

View ExtensionPart(View path, const PathStyle& style) {
  View name = NamePart(path, style);
  size_t dot = name.rfind(u'.');
  return dot == View::npos ? View() : name.substr(dot);
}

View WithoutExtension(View path, const PathStyle& style) {
  return path.substr(0, path.size() - ExtensionPart(path, style).size());
}

bool IsRootPath(View path, const PathStyle& style) {
  if (path.size() == 1) return IsSeparator(path[0], style);
  if (!style.drives || path.size() < 2 || path.size() > 3 || !IsDriveLetter(path[0]) || path[1] != u':')
    return false;
  return path.size() == 2 || IsSeparator(path[2], style);
}

View DrivePart(View path, const PathStyle& style) {
  if (!style.drives) return {};
  if (path.size() >= 2 && path[1] == u':') return path.substr(0, 2);
  if (path.size() < 2 || !IsSeparator(path[0], style) || !IsSeparator(path[1], style)) return {};
  size_t at = 2;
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

std::u16string AddTrailingSeparator(View path, const PathStyle& style) {
  std::u16string out;
  out.reserve(path.size() + 1);
  out = path;
  if (!path.empty() && !IsDelimiter(path.back(), style)) out += style.separator;
  return out;
}

View RemoveTrailingSeparator(View path, const PathStyle& style) {
  if (HasTrailingSeparator(path, style) && !IsRootPath(path, style)) path.remove_suffix(1);
  return path;
}

std::u16string JoinPath(View dir, View name, const PathStyle& style) {
  std::u16string out;
  out.reserve(dir.size() + 1 + name.size());
  out.assign(dir);
  if (!dir.empty()) {
    if (!IsDelimiter(dir.back(), style)) out += style.separator;
    if (IsSeparator(out.back(), style))
      while (!name.empty() && IsSeparator(name.front(), style)) name.remove_prefix(1);
  }
  out += name;
  return out;
}

}  // namespace kx
