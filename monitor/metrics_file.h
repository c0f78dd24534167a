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
  // a temporary one) and that the path names a regular file, a link to one, or
  // nothing; raises Exception with a message that names the path and what
  // stands there, or the reason, otherwise.
  explicit MetricsFile(std::string path);

  // Writes `content` to a temporary file in the same folder (".NAME." and six
  // letters and digits: hidden, and not ending in ".prom", so the collector
  // never reads it), flushes it to disk and renames it over the path. Only a
  // regular file, a link to one (the link itself is replaced, nothing is
  // written through it) or nothing is replaced: anything else there is an
  // error that names it, and stays. On Linux the file gets 0644 less the umask,
  // or the narrower bits of a regular file it replaces, never the mode of what
  // a link pointed to (platform/os/replace_file_linux.h); temporary files that
  // killed writers left beside it are removed first. Raises Exception (the
  // path and the reason) on failure; the path then still holds what it held
  // before and no temporary file is left.
  void Replace(std::string_view content) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string folder_;
  std::string temp_pattern_;
};

}  // namespace tarvo::monitor
