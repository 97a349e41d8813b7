/*
 * Packs read-ahead file content into one byte string and takes it back out in the same column
 * order. Each ReadsAhead column adds a 4-byte native-order word: a CRC, or a head's length
 * followed by its bytes. PreparedContent consumes these front to back, so Crc and Head must be
 * called in exactly the column order PrepareContent used.
 */
#include "app/content_ahead.h"

#include <cstring>

#include "app/columns.h"
#include "app/file_facts.h"

namespace kx {

namespace {
constexpr int32_t kMaxHeadAhead = 64 * 1024;

void PutWord(std::string& out, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}
}  // namespace

bool ReadsAhead(const TFuncType& col) {
  return col.Typ == ckCrc32 || (col.Typ == ckContent && col.Len >= 0 && col.Len <= kMaxHeadAhead);
}

bool PrepareContent(std::span<const TFuncType> cols, platform::DirectorySearch& s, std::string& out) {
  const platform::EntryLocation at{&s.Dir(), s.Name(), {}};
  std::string head;
  bool made = false;
  for (const TFuncType& col : cols) {
    if (!ReadsAhead(col)) continue;
    made = true;
    if (col.Typ == ckCrc32) {
      PutWord(out, FileCrc32(at, s.IsRegular()));
    } else if (ReadHead(at, col.Len, head)) {
      PutWord(out, uint32_t(head.size()));
      out += head;
    } else {
      // UINT32_MAX marks a head that could not be read; a real length never reaches it, since
      // heads read ahead are at most 64 KiB.
      PutWord(out, UINT32_MAX);
    }
  }
  return made;
}

uint32_t PreparedContent::Word() {
  uint32_t v;
  std::memcpy(&v, rest_.data(), 4);
  rest_.remove_prefix(4);
  return v;
}

uint32_t PreparedContent::Crc() { return Word(); }

bool PreparedContent::Head(std::string_view& bytes) {
  const uint32_t size = Word();
  if (size == UINT32_MAX) return false;
  bytes = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return true;
}

}  // namespace kx
