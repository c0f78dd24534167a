// The toolkit application that GUI tests run on (offscreen under ctest).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "platform/gui/application.h"

namespace tarvo::gui::testing {

inline std::unique_ptr<Application>& TestApplicationSlot() {
  static std::unique_ptr<Application> application;
  return application;
}

// The application goes before the program ends: the toolkit's own statics
// must still be there when it does.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { TestApplicationSlot().reset(); }
};
inline ::testing::Environment* const kApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// A new application, replacing the one before: for tests of the message loop,
// whose end state (terminated) would otherwise leak into the next test.
inline Application& FreshApplication(bool headless = false) {
  static int argc = 3;
  static char name[] = "gui_tests";
  static char first[] = "cr";
  static char second[] = "5.5";
  static char* argv[] = {name, first, second, nullptr};
  auto& slot = TestApplicationSlot();
  slot.reset();
  argc = 3;
  slot = std::make_unique<Application>(argc, argv, headless);
  slot->SetTitle("Test Title");
  return *slot;
}

// The application shared by tests that do not run its loop.
inline Application& TestApplication() {
  auto& slot = TestApplicationSlot();
  if (!slot || slot->Terminated() || slot->Headless()) return FreshApplication();
  return *slot;
}

// Run the event loop until `done` holds or a generous safety limit passes (the
// limit only keeps a broken build from hanging; nothing is timed).
inline bool ProcessEventsUntil(const std::function<bool()>& done, int limit_ms = 10000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start();
  limit.start(limit_ms);
  loop.exec();
  return done();
}

}  // namespace tarvo::gui::testing
