// What the tests of the controls' own rules run on: the recording backend
// (tests/fakes/recording_backend.h), a fresh application and a form.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "tests/fakes/recording_backend.h"

namespace tarvo::gui::testing {

using recording::Arguments;
using recording::Box;
using recording::Of;
using recording::TheBackend;

// An application of the recording backend made with these arguments, the
// first the program's path.
class RecordingApplication {
 public:
  explicit RecordingApplication(std::vector<std::string> arguments = {"/opt/tarvo/gui_rules_tests", "cr",
                                                                      "5.5"},
                                bool headless = false)
      : arguments_(std::move(arguments)) {
    for (std::string& argument : arguments_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(arguments_.size());
    application_ = std::make_unique<Application>(argc_, argv_.data(), headless);
  }
  Application& operator*() const { return *application_; }
  Application* operator->() const { return application_.get(); }
  int Argc() const { return argc_; }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<Application> application_;
};

// A test on a clean backend, with an application titled "Test Title" and a
// form of 392 x 300 (a client area of 384 x 273).
class RulesTest : public ::testing::Test {
 protected:
  RulesTest() {
    TheBackend().Reset();
    app->SetTitle("Test Title");
    form = std::make_unique<Form>();
    form->SetBounds(0, 0, 392, 300);
  }
  ~RulesTest() override {
    form.reset();
    TheBackend().Reset();
  }

  // The messages shown in message boxes, oldest first.
  static std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& box : TheBackend().message_boxes) texts.push_back(box.text);
    return texts;
  }

  RecordingApplication app;
  std::unique_ptr<Form> form;
};

}  // namespace tarvo::gui::testing
