// Splitting and joining paths as text, by the rules of a path style: the native one unless
// a caller (a test) names another. Parts are views into the path passed in. Nothing here
// asks the file system.
//
// A delimiter ends a directory part ("/"; "\" and the drive colon on Windows, where "/" is
// an ordinary character); a separator is a delimiter other than the drive colon. Roots: "/";
// on Windows also "\", "C:\", "\\?\C:\" and "C:" (the drive's current folder).
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kx {

using platform::PathStyle;

// After the last delimiter; the whole path when it has none.
std::u16string_view NamePart(std::u16string_view path, const PathStyle& style = platform::NativePathStyle());

// Everything before the name part, its last delimiter kept: DirectoryPrefix(p) + NamePart(p)
// is p. Empty when the path has no delimiter.
std::u16string_view DirectoryPrefix(std::u16string_view path,
                                    const PathStyle& style = platform::NativePathStyle());

// The directory part without its trailing separator ("a/b/c" -> "a/b"); a root keeps its
// separator ("/a" -> "/", "C:\a" -> "C:\"), and so does one of two separators in a row
// ("a//b" -> "a/"). For walks and columns, which join names onto it.
std::u16string_view DirectoryPart(std::u16string_view path,
                                  const PathStyle& style = platform::NativePathStyle());

// The directory part as scripts get it: DirectoryPrefix without its last delimiter where that
// is a separator after a name character. So a root, a drive colon and every separator of a
// run stay: "a/b" -> "a", "a//b" -> "a//", "//" -> "//", "/a" -> "/", "C:\a" -> "C:\",
// "C:a" -> "C:".
std::u16string_view DirName(std::u16string_view path, const PathStyle& style = platform::NativePathStyle());

// From the last "." of the name part on, the dot included; empty when the name part has
// none. A name that starts with its only dot is all extension: ".bashrc" has the extension
// ".bashrc" and nothing before it, so a fuzzy mask "(bashrc)" (no extension) does not take it.
std::u16string_view ExtensionPart(std::u16string_view path,
                                  const PathStyle& style = platform::NativePathStyle());
// The path without ExtensionPart.
std::u16string_view WithoutExtension(std::u16string_view path,
                                     const PathStyle& style = platform::NativePathStyle());

bool IsRootPath(std::u16string_view path, const PathStyle& style = platform::NativePathStyle());

// The drive part: the first two characters when the second is the drive colon; for a path
// that begins with two separators (UNC), those, the server and the share, without the
// separator after the share; otherwise (and always without drives) empty.
std::u16string_view DrivePart(std::u16string_view path, const PathStyle& style = platform::NativePathStyle());

bool HasTrailingSeparator(std::u16string_view path,
                          const PathStyle& style = platform::NativePathStyle());
// Appends the style's separator unless the path is empty or already ends with a delimiter:
// the result is ready to take a name. "C:" stays as it is (see PathStyle); a lone drive letter
// gets its colon first where paths have drives ("C" -> "C:\").
std::u16string AddPathSeparator(std::u16string_view path, const PathStyle& style = platform::NativePathStyle());
// Drops one trailing separator; a root stays the root.
std::u16string_view RemoveTrailingSeparator(std::u16string_view path,
                                            const PathStyle& style = platform::NativePathStyle());

// `name` below `dir` with one separator between them, never two: leading separators of
// `name` go when `dir` brings one. An empty `dir` gives `name`; "/" + "etc" is "/etc".
std::u16string JoinPath(std::u16string_view dir, std::u16string_view name,
                        const PathStyle& style = platform::NativePathStyle());
// The same into `out` (its memory is reused; `dir` and `name` must not point into it).
void JoinPathInto(std::u16string& out, std::u16string_view dir, std::u16string_view name,
                  const PathStyle& style = platform::NativePathStyle());

// Path texts combined and canonicalized by these rules alone, for systems without their own
// (Windows has PathCombineW and PathCanonicalizeW).
//
// "." and ".." resolved and runs of separators merged. ".." above a root stays at the root;
// leading ".." of a relative path stay. The drive part is kept as written, and so is a
// trailing separator: the path still names a folder. What resolves to nothing is ".".
std::u16string Canonicalize(std::u16string_view path, const PathStyle& style = platform::NativePathStyle());
// `part` onto `base`: a part with a drive replaces it, a rooted part replaces all but the
// base's drive, any other goes below it. An empty side gives the other.
std::u16string Combine(std::u16string_view base, std::u16string_view part,
                       const PathStyle& style = platform::NativePathStyle());
// `path` relative to the folder `base` (a separator is added unless it ends in one): ".." for
// each component of base's directory that the path's does not share, then the path's own
// components and its name part. Components compare ignoring case; the path's spelling is kept.
// Paths on other drives give `path` unchanged.
std::u16string RelativePath(std::u16string_view base, std::u16string_view path,
                            const PathStyle& style = platform::NativePathStyle());

}  // namespace kx
