// Text output in the program's file layout: single-byte text, every line ended
// by CR LF, no byte-order mark.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace tarvo::text {

// Writes a text file. Unlike the class library's text files, failures are not
// silent: `Open`, `WriteLine` and `Close` raise tarvo::Exception with a message
// that names the file and the reason, e.g.
//   Cannot create file "x.txt": No such file or directory
//   Cannot write file "x.txt": No space left on device
// A failed write or close leaves the writer closed. Callers that must stay
// silent catch the exception.
class TextFileWriter {
 public:
  TextFileWriter() = default;
  ~TextFileWriter();  // closes without raising
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  // Create the file or replace an existing one.
  void Open(const std::string& path);
  // Write the text and CR LF. CR LF pairs inside the text are written unchanged.
  void WriteLine(std::string_view line = {});
  // Flush and close; reports a failed flush (disk full).
  void Close();

  bool IsOpen() const { return out_.is_open(); }
  const std::string& Path() const { return path_; }

 private:
  void Fail(const std::string& what);

  std::ofstream out_;
  std::string path_;
};

}  // namespace tarvo::text
