#include "platform/text/text_file.h"

#include <cerrno>
#include <cstring>

#include "platform/text/exception.h"

namespace tarvo::text {

namespace {

// The reason of the last failed call; the stream does not always leave errno
// set (a failure it finds on its own), so a generic reason stands in then.
std::string Reason(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

TextFileWriter::~TextFileWriter() {
  try {
    if (out_.is_open()) out_.close();
  } catch (...) {  // a destructor must not raise; Close() is the place to learn of failures
  }
}

void TextFileWriter::Open(const std::string& path) {
  if (out_.is_open()) Close();
  path_ = path;
  out_.clear();
  errno = 0;
  out_.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out_.is_open()) Fail("Cannot create file");
}

void TextFileWriter::WriteLine(std::string_view line) {
  if (!out_.is_open()) {
    errno = EBADF;
    Fail("Cannot write file");
  }
  errno = 0;
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  out_.write("\r\n", 2);
  if (!out_.good()) Fail("Cannot write file");
}

void TextFileWriter::Close() {
  if (!out_.is_open()) return;
  errno = 0;
  out_.flush();
  bool ok = out_.good();
  int error = errno;
  out_.close();  // closes even after a failed flush
  if (ok && out_.fail()) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    errno = error;
    Fail("Cannot write file");
  }
}

void TextFileWriter::Fail(const std::string& what) {
  const int error = errno;
  // A stream that failed keeps the file open for nothing: close it so that a
  // later Close() or the destructor do not report the same failure again.
  if (out_.is_open()) {
    out_.clear();
    out_.close();
  }
  out_.clear();
  throw Exception(what + " \"" + path_ + "\": " + Reason(error));
}

}  // namespace tarvo::text
