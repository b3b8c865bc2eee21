// Files by DOS text: text and binary reads, whole writes, deletes, truncation, one-level
// directories, renames and copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "robot/platform/dos.h"
#include "robot/platform/dos_internal.h"

using namespace dos_detail;

namespace {

// A read buffer of at least `size` bytes, kept for the next read: allocating and freeing
// 64 KiB for every file read makes the allocator sweep its free lists each time. A nested
// read (while one holds it) gets a buffer of its own.
struct ReadBuffer {
  std::vector<char>* data;
  std::vector<char> own;
  explicit ReadBuffer(std::size_t size);
  ~ReadBuffer();
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  char* bytes() { return data->data(); }
};

std::vector<char> g_read_buffer;
bool g_read_buffer_used = false;

ReadBuffer::ReadBuffer(std::size_t size) : data(&own) {
  if (!g_read_buffer_used) {
    g_read_buffer_used = true;
    data = &g_read_buffer;
  }
  if (data->size() < size) data->resize(size);
}

ReadBuffer::~ReadBuffer() {
  if (data == &g_read_buffer) g_read_buffer_used = false;
}

bool open_write(const std::string& path, int flags, const std::string& data, bool text_mode) {
  ignore_file_size_signal();
  Target t;
  int fd = open_creatable(path, t, flags | O_WRONLY);
  if (fd < 0) return false;
  note_changed_dir(t.dir);
  const std::string& bytes = text_mode ? dos_text_bytes(data) : data;
  bool ok = write_all(fd, bytes.data(), bytes.size(), t.path());
  if (!ok) {
    ErrnoKeeper keep;
    ::close(fd);
    return false;
  }
  return close_checked(fd);
}

}  // namespace

std::string dos_text_bytes(const std::string& data) {
  std::string out;
  out.reserve(data.size() + data.size() / 16 + 8);
  std::size_t start = 0;
  for (std::size_t lf = data.find('\n'); lf != std::string::npos; lf = data.find('\n', start)) {
    out.append(data, start, lf - start);
    out += "\r\n";
    start = lf + 1;
  }
  out.append(data, start, std::string::npos);
  return out;
}

namespace {

// Adds the bytes read to `out` (text mode: without CR, up to a Ctrl-Z), at most `limit` in all;
// true when the read is over (the limit reached with more to come, or a Ctrl-Z).
bool take_read_bytes(const char* data, std::size_t size, bool text_mode, std::size_t limit,
                     std::string& out, bool* more) {
  const char* end = data + size;
  for (const char* p = data; p < end;) {
    const char* stop = end;
    if (text_mode)
      for (const char* q = p; q < end; ++q)
        if (*q == '\r' || *q == 26) {
          stop = q;
          break;
        }
    const std::size_t room = limit - out.size();
    const std::size_t run = static_cast<std::size_t>(stop - p);
    if (run > room) {
      out.append(p, room);
      if (more) *more = true;
      return true;
    }
    out.append(p, run);
    if (stop == end) return false;
    if (*stop == 26) return true;
    p = stop + 1;  // a CR
  }
  return false;
}

}  // namespace

bool dos_read_file(const std::string& path, bool text_mode, std::size_t limit, std::string& out,
                   bool* more) {
  out.clear();
  if (more) *more = false;
  int fd = open_existing(path);
  if (fd < 0) return false;
  // A directory opens too; its first read fails with EISDIR.
  const std::size_t piece = 1 << 16;
  ReadBuffer buf(piece);
  bool done = false;
  while (!done) {
    ssize_t n = ::read(fd, buf.bytes(), piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      ErrnoKeeper keep;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    done = take_read_bytes(buf.bytes(), static_cast<std::size_t>(n), text_mode, limit, out, more);
  }
  ::close(fd);
  return true;
}

bool dos_read_last_byte(const std::string& path, char& last) {
  int fd = open_existing(path);
  if (fd < 0) return false;
  struct stat st{};
  bool read_one = false;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    for (;;) {
      const ssize_t n = ::pread(fd, &last, 1, st.st_size - 1);
      if (n < 0 && errno == EINTR) continue;
      read_one = n == 1;
      break;
    }
  }
  ErrnoKeeper keep;
  ::close(fd);
  return read_one;
}

bool dos_read_chunks(const std::string& path, std::size_t chunk_size,
                     const std::function<bool(const char*, std::size_t)>& consume) {
  int fd = open_existing(path);
  if (fd < 0) return false;
  if (chunk_size == 0) chunk_size = 1;
  ReadBuffer buf(chunk_size);
  for (;;) {
    // Fill the whole chunk so that consumers see pieces of the promised size.
    std::size_t have = 0;
    bool eof = false;
    while (have < chunk_size) {
      ssize_t n = ::read(fd, buf.bytes() + have, chunk_size - have);
      if (n < 0) {
        if (errno == EINTR) continue;
        ErrnoKeeper keep;
        ::close(fd);
        return false;
      }
      if (n == 0) {
        eof = true;
        break;
      }
      have += static_cast<std::size_t>(n);
    }
    if (have > 0 && !consume(buf.bytes(), have)) break;
    if (eof) break;
  }
  ::close(fd);
  return true;
}

bool dos_write_file(const std::string& path, const std::string& data, bool text_mode) {
  return open_write(path, O_TRUNC, data, text_mode);
}

bool dos_delete(const std::string& path) {
  Target t;
  return on_resolved(path, t, [](const std::string& p) {
    IndexChange gone(p);
    fault_point("delete", p);
    if (::unlink(kernel_path(p)) != 0) return false;
    gone.removed();
    return true;
  });
}

bool dos_make_dir(const std::string& path) {
  Target t;
  if (!new_name(path, t)) {
    errno = ENOENT;
    return false;
  }
  for (int round = 0; round < 2; ++round) {
    if (host_make_dir(t.path(), t.observed)) return true;
    if (!gone_errno(errno) || !dir_gone_again(path, t)) return false;
  }
  return false;
}

DosResult dos_rename(const std::string& from, const std::string& to, bool replace) {
  Target ft, tt;
  if (!existing_target(from, ft) || !new_name(to, tt)) {
    errno = ENOENT;
    return DosResult::failed;
  }
  DosResult r = DosResult::failed;
  for (int round = 0; round < 2; ++round) {
    r = host_rename(ft.path(), tt.path(), replace, tt.observed);
    // Once more when the source, or else the target's directory, turns out stale.
    if (r != DosResult::failed || !gone_errno(errno)) break;
    if (!existing_again(ft) && !dir_gone_again(to, tt)) break;
  }
  return r;
}

bool dos_copy_file(const std::string& from, const std::string& to) {
  std::string hf;
  Target tt;
  if (!dos_host_path(from, hf) || !new_name(to, tt)) {
    errno = ENOENT;
    return false;
  }
  if (dos_same_file(from, to)) {
    errno = EINVAL;
    return false;
  }
  return host_copy(hf, tt.path());
}

bool dos_truncate(const std::string& path, long long length) {
  Target t;
  return on_resolved(path, t, [&](const std::string& p) {
    std::string dir, name;
    split_host(p, dir, name);
    note_changed_dir(dir);
    fault_point("truncate", p);
    return ::truncate(kernel_path(p), static_cast<off_t>(length)) == 0;
  });
}

