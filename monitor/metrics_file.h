// The metrics file: replaced as a whole after every sample, so that a reader
// (the node exporter's textfile collector) sees the previous sample or the new
// one, never a part of one.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/exception.h"

namespace tarvo::monitor {

class MetricsFile {
 public:
  // Checks at once that the folder takes a new file there (creates and removes
  // a temporary one) and that the path does not name a folder; raises
  // Exception with a message that names the path and the reason otherwise.
  explicit MetricsFile(std::string path);

  // Writes `content` to a temporary file in the same folder (a hidden name that
  // does not end in ".prom", so the collector never reads it), flushes it to
  // disk and renames it over the path. The file gets the mode of the file it
  // replaces, or 0666 less the umask when it is new. Raises Exception (the path
  // and the reason) on failure; the path then still holds what it held before
  // and no temporary file is left.
  void Replace(std::string_view content) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string folder_;
  std::string temp_pattern_;
  unsigned new_file_mode_ = 0644;
};

}  // namespace tarvo::monitor
