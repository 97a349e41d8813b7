// Text operations shared by the lister, the scanner and the script library.
// Positions are 1-based; every function takes its arguments by value semantics and
// returns new values. The character operations come in two widths: UTF-16 code units (the
// lister's) and Unicode code points (the script string library's, text/code_points.h),
// where positions, lengths and character sets count code points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/string_list.h"

namespace kx {

// Splits Text at Delimiters; each item carries its 1-based start position (0 = empty).
TStringList SplitString(std::u16string_view Text, std::u16string_view Delimiters,
                        std::u16string_view QuoteOpen, std::u16string_view QuoteClose,
                        bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast,
                        bool KeepQuotes);
TStringList SplitString(std::u16string_view Text, std::u16string_view Delimiters,
                        bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast);
// The same on code points; the items come back as UTF-16, their positions count code points.
TStringList SplitString(std::u32string_view Text, std::u32string_view Delimiters,
                        std::u32string_view QuoteOpen, std::u32string_view QuoteClose,
                        bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast,
                        bool KeepQuotes);
TStringList SplitString(std::u32string_view Text, std::u32string_view Delimiters,
                        bool MergeDelimiters, bool SkipLeadingDelimiter, bool SkipEmptyLast);

std::u16string JoinStrings(const TStringList& List, std::u16string_view Separator,
                           std::u16string_view Quote);
std::u16string AppendString(std::u16string_view Text, std::u16string_view Addition,
                            std::u16string_view Separator, bool Prepend, bool KeepEmpty);
// 0 = not found.
int FindString(std::u16string_view SubText, std::u16string_view Text, int Offset,
               bool IgnoreCase, bool FromEnd);
bool SplitAtSeparator(std::u16string_view Text, std::u16string_view Separator, bool IgnoreCase,
                      bool FromEnd, bool TrimHead, bool TrimTail, std::u16string& First,
                      std::u16string& Rest);
bool SplitAtSeparator(std::u32string_view Text, std::u32string_view Separator, bool IgnoreCase,
                      bool FromEnd, bool TrimHead, bool TrimTail, std::u32string& First,
                      std::u32string& Rest);
std::u16string CopyRange(std::u16string_view Text, int FromPos, int ToPos);
std::u16string LastChar(std::u16string_view Text);
bool HasPrefix(std::u16string_view Text, std::u16string_view Affix, bool IgnoreCase);
bool HasPrefix(std::u32string_view Text, std::u32string_view Affix, bool IgnoreCase);
bool HasSuffix(std::u16string_view Text, std::u16string_view Affix, bool IgnoreCase);
bool HasSuffix(std::u32string_view Text, std::u32string_view Affix, bool IgnoreCase);
std::u16string DeletePrefix(std::u16string_view Text, std::u16string_view Affix, bool IgnoreCase);
std::u32string DeletePrefix(std::u32string_view Text, std::u32string_view Affix, bool IgnoreCase);
std::u16string DeleteSuffix(std::u16string_view Text, std::u16string_view Affix, bool IgnoreCase);
std::u32string DeleteSuffix(std::u32string_view Text, std::u32string_view Affix, bool IgnoreCase);
// 0-based index, -1 = not found.
int IndexOfString(std::u16string_view Text, const TStringList& List, bool IgnoreCase);
int IndexOfString(std::u16string_view Text, std::u16string_view ListText, bool IgnoreCase,
                  std::u16string_view Separator);
int IndexOfString(std::u32string_view Text, std::u32string_view ListText, bool IgnoreCase,
                  std::u32string_view Separator);
std::u16string TranslateChars(std::u16string_view Text, std::u16string_view ToChars,
                              std::u16string_view FromChars, std::optional<char16_t> Filler,
                              bool IgnoreCase);
std::u32string TranslateChars(std::u32string_view Text, std::u32string_view ToChars,
                              std::u32string_view FromChars, std::optional<char32_t> Filler,
                              bool IgnoreCase);

// The integer conversion of texts: optional blanks and sign, then decimal digits or a
// hexadecimal number after "$" or "0x"; the value must fit a signed 32-bit integer.
std::optional<int32_t> ParseInteger(std::u16string_view Text);

// Removes every character with a code up to 32 at both ends.
std::u16string Trim(std::u16string_view Text);

}  // namespace kx
