// Reading a whole file, with a cap on what it may hold: the one read loop
// of every program (results files, suites, /proc files).
//
// Both functions retry on EINTR and report every failed read: a file read
// in part is never taken as read. Any thread; they share no state.
#ifndef BOTWIRE_BASE_FILE_READ_H_
#define BOTWIRE_BASE_FILE_READ_H_

#include <cstddef>
#include <string>

#include "base/error.h"

namespace botwire {

// Reads the file at `path` into *text (replacing what it held). Failures:
// kIo with the errno text of the failed open or read ("no such file or
// directory"); kTooLarge, "larger than CAP", when it holds more than `cap`
// bytes (CAP as "64 MiB", "4 KiB" or "N bytes"). *text is unspecified on
// failure. The caller names the file in its own message. A named pipe or
// a shell's "<(...)" reads as well: it is read to its end.
Error ReadWholeFile(const std::string& path, size_t cap, std::string* text);

// The same for an open descriptor, read from offset 0 with pread (so that
// a /proc file kept open reads afresh each time, and the descriptor's
// offset is left alone).
Error ReadWholeDescriptor(int fd, size_t cap, std::string* text);

// "64 MiB", "4 KiB", "100 bytes": a size as the messages above say it.
std::string SizeText(size_t bytes);

}  // namespace botwire

#endif  // BOTWIRE_BASE_FILE_READ_H_
