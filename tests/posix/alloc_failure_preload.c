// Preloaded into the lister by tests (LD_PRELOAD) to make memory run out at a chosen stage:
// once a write to standard error has carried the text in KX_FAIL_ALLOC_AFTER (one of the
// program's stage messages), every malloc of at least KX_FAIL_ALLOC_MIN bytes (default 0)
// fails, as it does when the address space is exhausted. C++'s operator new allocates
// through malloc, so it throws std::bad_alloc then.
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);

static const char* marker;
static size_t minimum;
static volatile int armed;

__attribute__((constructor)) static void ReadSettings(void) {
  marker = getenv("KX_FAIL_ALLOC_AFTER");
  const char* min = getenv("KX_FAIL_ALLOC_MIN");
  if (min) minimum = strtoull(min, NULL, 10);
}

void* malloc(size_t size) {
  if (armed && size >= minimum) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

ssize_t write(int fd, const void* data, size_t size) {
  if (fd == 2 && marker && *marker && memmem(data, size, marker, strlen(marker))) armed = 1;
  return syscall(SYS_write, fd, data, size);
}
