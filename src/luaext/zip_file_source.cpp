#include "luaext/zip_file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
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

// What a file reading source has to answer, over an InputFile.
struct Reader {
  std::u16string path;
  platform::InputFile in;
  bool open = false;
  uint64_t size = 0, position = 0;
  zip_error_t error;

  explicit Reader(std::u16string file) : path(std::move(file)) { zip_error_init(&error); }
  ~Reader() { zip_error_fini(&error); }

  bool Open() {
    if (open) return true;
    std::error_code ec = in.Open(path);
    if (!ec) ec = in.Size(size);
    if (ec) {
      in.Close();
      SetError(error, ZIP_ER_READ, ec);
      return false;
    }
    open = true;
    return true;
  }

  void Close() {
    in.Close();
    open = false;
  }

  zip_int64_t Read(void* data, zip_uint64_t len) {
    if (!Open()) return -1;
    auto* to = static_cast<char*>(data);
    zip_uint64_t done = 0;
    while (done < len) {
      size_t got = 0;
      const size_t want = size_t(std::min<zip_uint64_t>(len - done, size_t(1) << 30));
      if (std::error_code ec = in.ReadAt(position, to + done, want, got)) {
        SetError(error, ZIP_ER_READ, ec);
        return -1;
      }
      if (got == 0) break;
      done += got;
      position += got;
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
    if (!open) {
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
    uint32_t mode = 0;
    const bool wasOpen = open;
    if (Open() && !in.UnixMode(mode) && mode != 0) {
      a->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
      a->host_system = ZIP_OPSYS_UNIX;
      a->external_file_attributes = mode << 16 | ((mode & 0200) ? 0 : 1);
    }
    if (!wasOpen) Close();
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

// The archive itself: read from the file as it was opened, written into an OutputFile that
// replaces it only at the commit, once libzip has read all it needs of the old one.
struct Archive : Reader {
  std::unique_ptr<platform::OutputFile> out;
  using Reader::Reader;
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
      return 0;
    }
    case ZIP_SOURCE_WRITE:
      if (std::error_code ec = a->out->Write(std::string_view(static_cast<const char*>(data), size_t(len)))) {
        SetError(a->error, ZIP_ER_WRITE, ec);
        return -1;
      }
      return zip_int64_t(len);
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &a->error);
      if (!args) return -1;
      const zip_int64_t base = args->whence == SEEK_SET ? 0 : args->whence == SEEK_CUR ? zip_int64_t(a->out->Tell()) : -1;
      if (base < 0 || base + args->offset < 0) {
        zip_error_set(&a->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      if (std::error_code ec = a->out->Seek(uint64_t(base + args->offset))) {
        SetError(a->error, ZIP_ER_SEEK, ec);
        return -1;
      }
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(a->out->Tell());
    case ZIP_SOURCE_COMMIT_WRITE: {
      // The old file is read no more; a handle on it would keep some systems from replacing it.
      a->Close();
      std::error_code ec = a->out->Commit();
      a->out.reset();
      if (ec) {
        SetError(a->error, ZIP_ER_WRITE, ec);
        return -1;
      }
      return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE: a->out.reset(); return 0;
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

zip_source_t* ZipFileSource(zip_t* za, const std::u16string& file) {
  auto reader = std::make_unique<Reader>(file);
  zip_source_t* src = zip_source_function(za, AddedFile, reader.get());
  if (src) reader.release();  // the source's own now: freed with it
  return src;
}

}  // namespace kx
