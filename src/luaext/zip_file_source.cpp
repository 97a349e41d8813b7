#include "luaext/zip_file_source.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/file_operations.h"
#include "platform/input_file.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "text/path.h"

namespace kx {
namespace {

// libzip tells a missing archive from other failures by this pair.
void SetError(zip_error_t& error, int zipCode, const std::error_code& ec) {
  const int system = ec.category() == std::generic_category() ? ec.value() : 0;
  zip_error_set(&error, zipCode, system);
}

// What a file reading source has to answer, over an InputFile. The size (and mode) of the
// last open stay known after Close, so libzip's questions after reading, and before it when
// the caller knew the size, open nothing. A short read at or past that size is the end: the
// next read asks the system nothing.
struct Reader {
  std::u16string path;
  platform::InputFile in;
  bool open = false;
  bool known = false;   // size and mode are the system's, from an open
  bool sized = false;   // size is known without an open (given by the caller)
  bool atEnd = false;
  uint64_t size = 0, position = 0;
  uint32_t mode = 0;
  zip_error_t error;
  // The archive is read in small pieces (a central entry, a local header, then the data);
  // they come from one block read ahead. Empty for added files, which are read in big ones.
  std::string block;
  uint64_t blockAt = 0;
  size_t blockSize = 0;  // bytes of `block` holding the file from blockAt on

  explicit Reader(std::u16string file) : path(std::move(file)) { zip_error_init(&error); }
  ~Reader() { zip_error_fini(&error); }

  bool Open() {
    if (open) return true;
    std::error_code ec = in.Open(path);
    platform::InputFile::Facts facts;
    if (!ec) ec = in.GetFacts(facts);
    if (ec) {
      in.Close();
      SetError(error, ZIP_ER_READ, ec);
      return false;
    }
    size = facts.size;
    mode = facts.unixMode;
    open = known = true;
    atEnd = false;
    blockSize = 0;
    return true;
  }

  void Close() {
    in.Close();
    open = false;
    blockSize = 0;
  }

  // Up to `want` bytes at `position` straight from the file.
  zip_int64_t ReadDirect(char* to, size_t want) {
    size_t got = 0;
    if (std::error_code ec = in.ReadAt(position, to, want, got)) {
      SetError(error, ZIP_ER_READ, ec);
      return -1;
    }
    if (got < want && position + got >= size) atEnd = true;
    return zip_int64_t(got);
  }

  zip_int64_t Read(void* data, zip_uint64_t len) {
    if (!Open()) return -1;
    auto* to = static_cast<char*>(data);
    zip_uint64_t done = 0;
    while (done < len) {
      if (!block.empty() && position >= blockAt && position < blockAt + blockSize) {
        const size_t n = size_t(std::min<uint64_t>(len - done, blockAt + blockSize - position));
        std::memcpy(to + done, block.data() + (position - blockAt), n);
        done += n;
        position += n;
        continue;
      }
      if (atEnd && position >= size) break;
      const size_t want = size_t(std::min<zip_uint64_t>(len - done, size_t(1) << 30));
      if (block.empty() || want >= block.size()) {
        const zip_int64_t got = ReadDirect(to + done, want);
        if (got < 0) return -1;
        if (got == 0) break;
        done += zip_uint64_t(got);
        position += zip_uint64_t(got);
        continue;
      }
      const zip_int64_t got = ReadDirect(block.data(), block.size());
      if (got < 0) return -1;
      blockAt = position;
      blockSize = size_t(got);
      if (got == 0) break;
    }
    return zip_int64_t(done);
  }

  zip_int64_t Seek(void* data, zip_uint64_t len) {
    const zip_int64_t to = zip_source_seek_compute_offset(position, size, data, len, &error);
    if (to < 0) return -1;
    position = uint64_t(to);
    return 0;
  }

  zip_int64_t Stat(void* data, zip_uint64_t len) {
    if (len < sizeof(zip_stat_t)) {
      zip_error_set(&error, ZIP_ER_INVAL, 0);
      return -1;
    }
    if (!open && !known && !sized) {
      // Asked before reading: the file is looked at, not held.
      if (!Open()) {
        // A missing archive is made anew only where its folder is there: "a.zip/x" below a
        // file, or below a missing folder, names no place for one on any system.
        const std::u16string_view folder = DirectoryPrefix(path);
        if (!folder.empty() && zip_error_code_system(&error) == ENOENT && !platform::DirectoryExists(std::u16string(folder)))
          zip_error_set(&error, ZIP_ER_READ, ENOTDIR);
        return -1;
      }
      Close();
    }
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    st->size = size;
    st->valid |= ZIP_STAT_SIZE;
    return sizeof(zip_stat_t);
  }

  // The file's Unix mode where the system has one, as libzip's own file source gives it.
  zip_int64_t Attributes(void* data, zip_uint64_t len) {
    if (len < sizeof(zip_file_attributes_t)) {
      zip_error_set(&error, ZIP_ER_INVAL, 0);
      return -1;
    }
    auto* a = static_cast<zip_file_attributes_t*>(data);
    zip_file_attributes_init(a);
    const bool wasOpen = open;
    if ((known || Open()) && mode != 0) {
      a->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
      a->host_system = ZIP_OPSYS_UNIX;
      a->external_file_attributes = mode << 16 | ((mode & 0200) ? 0 : 1);
    }
    if (!wasOpen && open) Close();
    return sizeof(zip_file_attributes_t);
  }
};

zip_int64_t ReadCommand(Reader& r, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      if (!r.Open()) return -1;
      r.position = 0;
      return 0;
    case ZIP_SOURCE_READ: return r.Read(data, len);
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_SEEK: return r.Seek(data, len);
    case ZIP_SOURCE_TELL: return zip_int64_t(r.position);
    case ZIP_SOURCE_STAT: return r.Stat(data, len);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&r.error, data, len);
    default: zip_error_set(&r.error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// A file added to an archive: read when the archive is written, closed after.
zip_int64_t AddedFile(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* r = static_cast<Reader*>(user);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    case ZIP_SOURCE_CLOSE: r->Close(); return 0;
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: return r->Attributes(data, len);
    case ZIP_SOURCE_FREE: delete r; return 0;
    default: return ReadCommand(*r, data, len, cmd);
  }
}

// A small file added with deflate: read whole when libzip opens it, compressed in one call
// (libdeflate: about twice zlib's speed at the same level, and no per-entry set-up of zlib's
// tables), and handed over as data already compressed, with its CRC and sizes.
struct PackedFile : Reader {
  std::shared_ptr<libdeflate_compressor> deflater;
  std::string packed;
  size_t handed = 0;  // bytes of `packed` read so far
  bool done = false;  // plainSize, packedSize and crc describe the file as read
  uint64_t plainSize = 0, packedSize = 0;
  uint32_t crc = 0;

  PackedFile(std::u16string file, std::shared_ptr<libdeflate_compressor> d)
      : Reader(std::move(file)), deflater(std::move(d)) {}

  bool Pack() {
    if (!Open()) return false;
    std::string plain(size_t(size) + 1, '\0');  // one byte more: a file grown since shows it
    size_t have = 0;
    for (;;) {
      if (have == plain.size()) plain.resize(plain.size() * 2);
      size_t got = 0;
      if (std::error_code ec = in.ReadAt(have, plain.data() + have, plain.size() - have, got)) {
        Close();
        SetError(error, ZIP_ER_READ, ec);
        return false;
      }
      have += got;
      if (got == 0 || (have < plain.size() && have >= size)) break;  // short at the known end: no more
    }
    Close();
    packed.resize(libdeflate_deflate_compress_bound(deflater.get(), have));
    const size_t n = libdeflate_deflate_compress(deflater.get(), plain.data(), have, packed.data(), packed.size());
    if (n == 0) {  // cannot happen within the bound
      zip_error_set(&error, ZIP_ER_INTERNAL, 0);
      return false;
    }
    packed.resize(n);
    crc = libdeflate_crc32(0, plain.data(), have);
    plainSize = have;
    packedSize = n;
    handed = 0;
    done = true;
    return true;
  }

  zip_int64_t Read(void* data, zip_uint64_t len) {
    const size_t n = size_t(std::min<uint64_t>(len, packed.size() - handed));
    std::memcpy(data, packed.data() + handed, n);
    handed += n;
    return zip_int64_t(n);
  }

  zip_int64_t Stat(void* data, zip_uint64_t len) {
    if (len < sizeof(zip_stat_t)) {
      zip_error_set(&error, ZIP_ER_INVAL, 0);
      return -1;
    }
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    st->comp_method = ZIP_CM_DEFLATE;  // what libzip reads is deflated already
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
    st->size = size;
    if (done) {
      st->size = plainSize;
      st->comp_size = packedSize;
      st->crc = crc;
      st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    }
    return sizeof(zip_stat_t);
  }

  zip_int64_t Attributes(void* data, zip_uint64_t len) {
    const zip_int64_t n = Reader::Attributes(data, len);
    if (n < 0) return n;
    auto* a = static_cast<zip_file_attributes_t*>(data);
    a->valid |= ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
    a->version_needed = 20;                   // deflate
    a->general_purpose_bit_mask = 0x0006;     // the deflate level bits: 0, a normal level
    a->general_purpose_bit_flags = 0;
    return n;
  }
};

zip_int64_t PackedCommand(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* p = static_cast<PackedFile*>(user);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS,
                                            ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    case ZIP_SOURCE_OPEN: return p->Pack() ? 0 : -1;
    case ZIP_SOURCE_READ: return p->Read(data, len);
    case ZIP_SOURCE_CLOSE:
      p->packed = std::string();
      return 0;
    case ZIP_SOURCE_STAT: return p->Stat(data, len);
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: return p->Attributes(data, len);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&p->error, data, len);
    case ZIP_SOURCE_FREE: delete p; return 0;
    default: zip_error_set(&p->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// The archive itself: read from the file as it was opened, written into an OutputFile that
// replaces it only at the commit, once libzip has read all it needs of the old one. libzip
// writes each entry's local header, its data, then goes back to fill in the header's sizes and
// on to the end again: the bytes not yet handed on are held here, so those steps move no file
// position and write in big pieces.
struct Archive : Reader {
  static constexpr size_t kHeld = size_t(1) << 20;
  std::unique_ptr<platform::OutputFile> out;
  std::string held;        // bytes of the new archive from heldAt on, not yet in `out`
  uint64_t heldAt = 0;
  uint64_t writeAt = 0;    // where the next write goes

  explicit Archive(std::u16string file) : Reader(std::move(file)) { block.resize(size_t(1) << 16); }

  std::error_code Hand() {
    if (held.empty()) return {};
    std::error_code ec;
    if (out->Tell() != heldAt) ec = out->Seek(heldAt);
    if (!ec) ec = out->Write(held);
    held.clear();
    return ec;
  }

  std::error_code Write(std::string_view bytes) {
    if (writeAt < heldAt || writeAt > heldAt + held.size()) {
      if (std::error_code ec = Hand()) return ec;
      heldAt = writeAt;
    }
    const size_t at = size_t(writeAt - heldAt);
    if (at + bytes.size() > held.size()) held.resize(at + bytes.size());
    std::memcpy(held.data() + at, bytes.data(), bytes.size());
    writeAt += bytes.size();
    if (held.size() >= kHeld && writeAt == heldAt + held.size()) {
      if (std::error_code ec = Hand()) return ec;
      heldAt = writeAt;
    }
    return {};
  }
};

zip_int64_t ArchiveFile(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* a = static_cast<Archive*>(user);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
          ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
          ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
          ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    case ZIP_SOURCE_ACCEPT_EMPTY: return 0;  // an empty file is no archive
    case ZIP_SOURCE_BEGIN_WRITE: {
      auto out = std::make_unique<platform::OutputFile>();
      if (std::error_code ec = out->Open(a->path, platform::OutputFile::Access::Random)) {
        SetError(a->error, ZIP_ER_TMPOPEN, ec);
        return -1;
      }
      a->out = std::move(out);
      a->held.clear();
      a->heldAt = a->writeAt = 0;
      return 0;
    }
    case ZIP_SOURCE_WRITE:
      if (std::error_code ec = a->Write(std::string_view(static_cast<const char*>(data), size_t(len)))) {
        SetError(a->error, ZIP_ER_WRITE, ec);
        return -1;
      }
      return zip_int64_t(len);
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &a->error);
      if (!args) return -1;
      const zip_int64_t base = args->whence == SEEK_SET ? 0 : args->whence == SEEK_CUR ? zip_int64_t(a->writeAt) : -1;
      if (base < 0 || base + args->offset < 0) {
        zip_error_set(&a->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      a->writeAt = uint64_t(base + args->offset);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(a->writeAt);
    case ZIP_SOURCE_COMMIT_WRITE: {
      // The old file is read no more; a handle on it would keep some systems from replacing it.
      a->Close();
      std::error_code ec = a->Hand();
      if (!ec) ec = a->out->Commit();
      a->out.reset();
      if (ec) {
        SetError(a->error, ZIP_ER_WRITE, ec);
        return -1;
      }
      return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
      a->out.reset();
      a->held.clear();
      return 0;
    case ZIP_SOURCE_REMOVE:
      a->Close();
      if (std::error_code ec = platform::RemoveFile(a->path)) {
        SetError(a->error, ZIP_ER_REMOVE, ec);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_FREE: delete a; return 0;
    default: return ReadCommand(*a, data, len, cmd);
  }
}

}  // namespace

zip_t* OpenZipArchive(const std::u16string& file, int flags, zip_error_t& error) {
  auto archive = std::make_unique<Archive>(file);
  zip_source_t* src = zip_source_function_create(ArchiveFile, archive.get(), &error);
  if (!src) return nullptr;
  archive.release();  // the source's own now: freed with it
  zip_t* za = zip_open_from_source(src, flags, &error);
  if (!za) zip_source_free(src);
  return za;
}

zip_source_t* ZipFileSource(zip_t* za, const std::u16string& file, uint64_t size) {
  auto reader = std::make_unique<Reader>(file);
  reader->size = size;
  reader->sized = true;
  zip_source_t* src = zip_source_function(za, AddedFile, reader.get());
  if (src) reader.release();  // the source's own now: freed with it
  return src;
}

std::shared_ptr<libdeflate_compressor> NewZipDeflater(int level) {
  return std::shared_ptr<libdeflate_compressor>(libdeflate_alloc_compressor(level), libdeflate_free_compressor);
}

zip_source_t* ZipDeflatedFileSource(zip_t* za, const std::u16string& file, uint64_t size,
                                    std::shared_ptr<libdeflate_compressor> deflater) {
  auto packed = std::make_unique<PackedFile>(file, std::move(deflater));
  packed->size = size;
  packed->sized = true;
  zip_source_t* src = zip_source_function(za, PackedCommand, packed.get());
  if (src) packed.release();  // the source's own now: freed with it
  return src;
}

}  // namespace kx
