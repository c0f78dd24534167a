// The start of a benchmark program whose benchmarks make windows: the
// toolkit's application, headless where there is no display, made before
// Google Benchmark reads the command line.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "platform/gui/application.h"

namespace tarvo::bench {

// The application lives as long as this object: main keeps it to the end, and
// the benchmarks reach it through Get().
class BenchApplication {
 public:
  // `name`: the program's, the application's only argument.
  BenchApplication(const char* name, int* argc, char** argv)
      : name_(name), application_(app_argc_, app_argv_, !gui::Application::DisplayAvailable()) {
    benchmark::Initialize(argc, argv);
  }
  BenchApplication(const BenchApplication&) = delete;
  BenchApplication& operator=(const BenchApplication&) = delete;

  gui::Application& Get() { return application_; }

 private:
  std::string name_;
  // The toolkit keeps these for the application's lifetime.
  int app_argc_ = 1;
  char* app_argv_[2] = {name_.data(), nullptr};
  gui::Application application_;
};

}  // namespace tarvo::bench
