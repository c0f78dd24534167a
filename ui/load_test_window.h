// The "Load test and counter check" window, opened from the core-clock
// window: runs the load test (loadtest/load_test.h) or the counter check
// (loadtest/counter_check.h) on a thread of its own while a progress bar shows
// how far it has come, and shows the result: the load test as a chart (each
// load kind's clock against the number of busy CPUs, its uncertainty as a
// band) and a table, the counter check as text. Cancel ends either at once;
// closing the window cancels too, and nothing keeps running after it.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "loadtest/counter_check.h"
#include "loadtest/load_test.h"
#include "platform/chart/chart_view.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"

namespace tarvo::corewatch {

struct LoadTestWindowServices {
  loadtest::LoadSystem* load = &loadtest::RealLoadSystem();
  loadtest::CounterSystem* counter = &loadtest::RealCounterSystem();
  // How often the window looks at the running task, in milliseconds.
  std::uint32_t poll_ms = 200;
  // For tests: the load test's steps are the seconds box's figure times this
  // (the counter check's span is the figure, up to 10 s).
  double seconds_scale = 1.0;
};

class LoadTestWindow : public gui::Form {
 public:
  explicit LoadTestWindow(LoadTestWindowServices services = {});
  ~LoadTestWindow() override;

  void Open();
  // Whether a load test or a counter check runs now.
  bool Running() const { return task_ != Task::None; }
  // Looks at the running task now (the timer does it every poll_ms).
  void Poll();
  // Waits for the running task's thread to end and shows its result; for
  // tests, which have no event loop to run the timer.
  void WaitForTask();
  const std::optional<loadtest::LoadTestResult>& LoadResult() const { return load_result_; }
  const std::optional<loadtest::CounterCheckResult>& CounterResult() const { return counter_result_; }

  // --- Controls -------------------------------------------------------------
  gui::Label lblSeconds{*this};
  gui::Edit edtSeconds{*this};
  gui::Button btnStart{*this};
  gui::Button btnCheck{*this};
  gui::Button btnCancel{*this};
  gui::ProgressBar prgProgress{*this};
  gui::Label lblStatus{*this};
  chart::ChartView chartLoad{*this};
  gui::Table tblResults{*this};
  gui::Memo memCounter{*this};
  gui::Button btnSave{*this};
  gui::Button btnClose{*this};
  gui::Timer tmrPoll;
  gui::SaveDialog dlgSave{*this};  // modal to this window, over it

  // --- Event handlers ---------------------------------------------------------
  void btnStartClick();
  void btnCheckClick();
  void btnCancelClick();
  void btnSaveClick();
  void btnCloseClick();
  void FormClose();

 private:
  enum class Task { None, Load, Counter };

  void DefineForm();
  void NameControls();
  void Begin(Task task);
  void Finish();
  void ShowLoadResult();
  void ShowCounterResult();
  void SetButtons();

  LoadTestWindowServices services_;
  Task task_ = Task::None;
  std::unique_ptr<loadtest::LoadTest> load_test_;
  std::atomic<bool> counter_stop_{false};
  std::atomic<double> counter_progress_{0};
  std::atomic<bool> done_{false};
  std::thread worker_;
  // Written by the worker, taken by the window once the worker has ended.
  std::optional<loadtest::LoadTestResult> pending_load_;
  std::optional<loadtest::CounterCheckResult> pending_counter_;
  std::optional<loadtest::LoadTestResult> load_result_;
  std::optional<loadtest::CounterCheckResult> counter_result_;
};

}  // namespace tarvo::corewatch
