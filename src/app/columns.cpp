/*
 * Turns one listed entry into column texts and lays those texts out as a line. AppendColumn adds
 * kFieldSep and then one column's text, taken from the entry's find data, the description reader,
 * content a worker read ahead, or the file itself. Dates and numbers are formatted by hand. A
 * finished entry line is a run of fields split by kFieldSep. DefaultLayout pads and joins those
 * fields into a line, and TLayoutReader gives out the same bytes one at a time without building
 * the line. Both get their padding from FieldPads, so they always agree.
 */
#include "app/columns.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/content_ahead.h"
#include "app/file_facts.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/narrow_text.h"
#include "platform/utf8.h"
#include "text/path.h"

namespace kx {
namespace {

const char kHex[] = "0123456789ABCDEF";

// Writes the high nibble first, so 0x3A becomes "3A".
void AppendHexByte(std::string& out, unsigned b) {
  out += kHex[(b >> 4) & 0xF];
  out += kHex[b & 0xF];
}

// Each letter is a blank when its flag is clear, so the field is always 4 characters wide, or 7
// with `extra`.
void AppendAttributes(std::string& line, uint32_t a, bool extra) {
  using namespace platform;
  line += (a & kAttrReadOnly) ? 'R' : ' ';
  line += (a & kAttrHidden) ? 'H' : ' ';
  line += (a & kAttrSystem) ? 'S' : ' ';
  line += (a & kAttrArchive) ? 'A' : ' ';
  if (extra) {
    line += (a & kAttrCompressed) ? 'C' : ' ';
    line += (a & kAttrOffline) ? 'O' : ' ';
    line += (a & kAttrTemporary) ? 'T' : ' ';
  }
}

// `head`: the first bytes of the file, when it could be read that far.
void AppendContent(std::string& line, bool read, std::string_view head, const TFuncType& col) {
  if (!read) {
    line += "<Lesefehler>";
    return;
  }
  if (col.Flag) {
    // Hex output keeps every byte read, zero bytes included, while the text branch below stops at
    // the first zero.
    for (unsigned char b : head) AppendHexByte(line, b);
  } else {
    // Up to the first zero byte; the bytes are characters of the narrow encoding (each one
    // of the ANSI code page on Windows), kept in the line as UTF-8 like all its text.
    std::string scratch;
    line += platform::NarrowAsUtf8(head.substr(0, head.find('\0')), scratch);
  }
}

}  // namespace

namespace {

// Formatting by hand: a list of millions of dates and sizes is no place for printf.
char* Put2(char* p, int v) {
  // Writes only the last two decimal digits; `v / 10 % 10` turns 123 into "23".
  p[0] = char('0' + v / 10 % 10);
  p[1] = char('0' + v % 10);
  return p + 2;
}

// Two Put2 calls, so 1234 becomes "12" and then "34".
char* Put4(char* p, int v) {
  p = Put2(p, v / 100);
  return Put2(p, v % 100);
}

// Digits are written backwards from the end of the buffer; 24 bytes hold the 20 digits of the
// largest 64-bit value. The do-while writes "0" for zero.
void AppendUnsigned(std::string& out, unsigned long long v) {
  char buf[24];
  char* e = buf + sizeof buf;
  char* p = e;
  do *--p = char('0' + v % 10);
  while (v /= 10);
  out.append(p, size_t(e - p));
}

void AppendFileDate(std::string& out, uint64_t fileTime, const ColumnSettings& s) {
  platform::DosDateTime t;
  if (!platform::FileTimeToLocalDos(fileTime, t)) {
    // The placeholder is as wide as a real date in either order (19 or 16 characters), so the
    // columns stay aligned.
    out += s.secs ? "??.??.???? ??:??:??" : "??.??.???? ??:??";
    return;
  }
  char buf[24];
  char* p = buf;
  if (s.dinDate) {  // yyyy-mm-dd
    p = Put4(p, t.Year);
    *p++ = '-';
    p = Put2(p, t.Month);
    *p++ = '-';
    p = Put2(p, t.Day);
  } else {  // dd.mm.yyyy
    p = Put2(p, t.Day);
    *p++ = '.';
    p = Put2(p, t.Month);
    *p++ = '.';
    p = Put4(p, t.Year);
  }
  *p++ = ' ';
  p = Put2(p, t.Hour);
  *p++ = ':';
  p = Put2(p, t.Minute);
  if (s.secs) {
    *p++ = ':';
    p = Put2(p, t.Second);
  }
  out.append(buf, size_t(p - buf));
}

}  // namespace

namespace {

// Ordered by TColumnKind value 1 to 8, because KindInfo looks an entry up at index typ - 1.
constexpr ColumnKindInfo kKinds[] = {
    {ckShortName, "Kurz", "Kurzname", false, true},
    {ckAttributes, "Att.", "Attribute", false, true},
    {ckDescription, "Beschr.", "Beschreibung", false, false},
    {ckDate, "Datum (W)", "Datum_Geschrieben", false, true},
    {ckSize, "Gr.", "Groesse", true, true},
    {ckContent, "Inh.", "Inhalt", false, false},
    {ckCrc32, "CRC32", "CRC32", false, false},
    {ckNameHex, "Name (Hex.)", "Name_Hex", false, false},
};
static_assert(std::size(kKinds) == 8);

}  // namespace

const ColumnKindInfo& KindInfo(int32_t typ) {
  static constexpr ColumnKindInfo kNone{TColumnKind(0), "", "", false, false};
  // Any other typ gets kNone, which has kind 0 and empty titles.
  return typ >= 1 && typ <= 8 ? kKinds[typ - 1] : kNone;
}

const char* ColumnTitle(const TFuncType& col, bool longForm) {
  // Access and creation dates have titles of their own; SubTyp 2 uses the table's "Datum (W)"
  // title.
  if (col.Typ == ckDate && col.SubTyp == 0) return longForm ? "Datum_Zugriff" : "Datum (A)";
  if (col.Typ == ckDate && col.SubTyp == 1) return longForm ? "Datum_Erstellt" : "Datum (C)";
  const ColumnKindInfo& k = KindInfo(col.Typ);
  return longForm ? k.longTitle : k.shortTitle;
}

void AppendColumn(std::string& line, const std::u16string& path, TEntryData& data, const TFuncType& col,
                  const ColumnSettings& settings) {
  // Every column begins with the separator, which is what SplitFields later splits on.
  line += kFieldSep;
  // Only the columns that open the entry need its location.
  auto location = [&] { return platform::EntryLocation{data.Folder(), NamePart(path), path}; };
  switch (col.Typ) {
    case ckShortName:
      platform::AppendUtf8(data.Get().ShortName, line);
      break;
    case ckAttributes:
      AppendAttributes(line, data.Get().Attributes, col.Flag);
      break;
    case ckDescription: {
      std::u16string owned;
      // Without a shared reader the description is read for this path, and `owned` keeps that
      // string alive for the view `d`.
      std::u16string_view d = settings.descriptions ? settings.descriptions->Lookup(location())
                                                    : std::u16string_view(owned = ReadDescription(path));
      platform::AppendUtf8(d.substr(0, d.find(u'\0')), line);
      break;
    }
    case ckDate: {
      const platform::TFindData& d = data.Get();
      // Any SubTyp other than 0 or 1 selects the last-write time.
      uint64_t t = col.SubTyp == 0 ? d.LastAccessTime : col.SubTyp == 1 ? d.CreationTime : d.LastWriteTime;
      AppendFileDate(line, t, settings);
      break;
    }
    case ckSize:
      AppendUnsigned(line, data.Get().Size());
      break;
    case ckContent: {
      // A worker may have read it ahead (content_ahead.h).
      std::string_view head;
      std::string own;
      bool read;
      // Content read ahead is used only for columns that ReadsAhead accepts; otherwise col.Len
      // bytes are read here.
      if (settings.prepared && ReadsAhead(col)) {
        read = settings.prepared->Head(head);
      } else {
        read = ReadHead(location(), col.Len, own);
        head = own;
      }
      AppendContent(line, read, head, col);
      break;
    }
    case ckCrc32: {
      // A prepared CRC is taken whenever `prepared` is set, with no check of the column.
      uint32_t crc = settings.prepared ? settings.prepared->Crc() : FileCrc32(location(), data.IsRegular());
      // Eight hex digits, most significant byte first.
      for (int shift = 24; shift >= 0; shift -= 8) AppendHexByte(line, (crc >> shift) & 0xFF);
      break;
    }
    case ckNameHex:
      // Only the low byte of each UTF-16 unit is shown, so U+0141 becomes "41".
      for (char16_t c : NamePart(path)) AppendHexByte(line, c & 0xFF);
      break;
  }
}

// Adjacent separators give an empty field, a trailing separator gives an empty last field, and an
// empty entry gives one empty field.
void SplitFields(std::string_view entry, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (;;) {
    size_t k = entry.find(kFieldSep, start);
    if (k == std::string_view::npos) {
      fields.push_back(entry.substr(start));
      return;
    }
    fields.push_back(entry.substr(start, k - start));
    start = k + 1;
  }
}

LayoutPads FieldPads(const std::array<int32_t, 100>& widths, const std::vector<bool>& isSize, size_t field,
                     size_t length) {
  // Fields past the 100 widths get -1, which means no padding. With width 8 and length 5 there are
  // 3 blanks: placed before a size field, after any other field.
  int32_t w = field < widths.size() ? widths[field] : -1;
  size_t pad = w > 0 && size_t(w) > length ? size_t(w) - length : 0;
  if (field < isSize.size() && isSize[field]) return {pad, 0};
  return {0, pad};
}

void DefaultLayout(const std::vector<std::string_view>& fields, const std::array<int32_t, 100>& widths,
                   const std::vector<bool>& isSize, std::string& out) {
  out.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    // The two blanks go in only once something has been written, so an empty, unpadded first field
    // adds no gap. TLayoutReader's written_ mirrors this.
    if (!out.empty()) out += "  ";
    // Widths count UTF-16 units, not UTF-8 bytes, so a multi-byte character counts once.
    LayoutPads pads = FieldPads(widths, isSize, i, platform::Utf16Length(fields[i]));
    out.append(pads.before, ' ');
    out += fields[i];
    out.append(pads.after, ' ');
  }
}

TLayoutReader::TLayoutReader(std::string_view entry, const std::array<int32_t, 100>& widths,
                             const std::vector<bool>& isSize, size_t from, size_t firstEnd)
    : entry_(entry), widths_(widths), isSize_(isSize) {
  // With field_ still kNone, the first NextPiece lays out field 0 together with its leading
  // blanks.
  if (from == 0) return;  // the first field is laid out when its first byte is asked for
  field_ = 0;
  at_ = from;
  end_ = firstEnd;
  // Starting inside the first field's text means text has already been written, so the next field
  // gets its two blanks.
  inText_ = written_ = true;
  after_ = kUnknown;  // measured only if the reading gets past the text
}

bool TLayoutReader::NextPiece() {
  if (inText_) {
    inText_ = false;
    // The first field is measured only now, when a start inside it left its trailing blanks
    // unknown.
    if (after_ == kUnknown) after_ = FieldPads(widths_, isSize_, 0, platform::Utf16Length(entry_.substr(0, end_))).after;
    blanks_ = after_;
    written_ = written_ || blanks_ > 0;
    if (blanks_) return true;
  }
  // end_ at the entry's end means the field just finished was the last one.
  if (field_ != kNone && end_ == entry_.size()) return false;  // that was the last field
  size_t start = field_ == kNone ? 0 : end_ + 1;
  size_t sep = entry_.find(kFieldSep, start);
  field_ = field_ == kNone ? 0 : field_ + 1;
  at_ = start;
  end_ = sep == std::string_view::npos ? entry_.size() : sep;
  LayoutPads pads = FieldPads(widths_, isSize_, field_, platform::Utf16Length(entry_.substr(at_, end_ - at_)));
  // Two blanks separate this field from earlier output, then come the right-alignment blanks, the
  // same as in DefaultLayout.
  blanks_ = (written_ ? 2 : 0) + pads.before;
  after_ = pads.after;
  inText_ = true;
  // Mirrors `!out.empty()` in DefaultLayout: blanks or text now count as written.
  written_ = written_ || blanks_ > 0 || end_ > at_;
  return true;
}

}  // namespace kx
