// The controls' accessible names and descriptions on Windows, read back as a
// screen reader reads them (AccessibleObjectFromWindow and the client
// object's IAccessible): every kind carries what it is given and follows
// later changes, and what it is not given stays the system's own.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, whose types they use.
#include <oleacc.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/accessibility_win32.h"
#include "platform/gui/controls.h"
#include "tests/platform/gui/msaa_test_support.h"
#include "tests/platform/gui/win32_test_support.h"

namespace tarvo::gui {
namespace {

using testing::ClientObject;
using testing::Hwnd;
using testing::Wide;

class Win32AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::Win32TestApplication();
    form = std::make_unique<Form>();
    form->SetBounds(0, 0, 392, 300);
    live_before = win32::LiveAccessibleObjects();
  }
  void TearDown() override {
    form.reset();
    // Every object handed out went when its last client let it go.
    EXPECT_EQ(win32::LiveAccessibleObjects(), live_before);
  }

  testing::ComApartment apartment;
  std::unique_ptr<Form> form;
  std::size_t live_before = 0;
};

struct Kind {
  const char* name;
  // Makes a control of the kind in `parent` (the caption, if the kind has
  // one, is `caption`).
  std::function<std::unique_ptr<Control>(Container& parent, const std::string& caption)> make;
  bool announced_by_caption;  // without a name of its own, the system reads its caption
};

template <typename T>
std::unique_ptr<Control> Plain(Container& parent, const std::string& /*caption*/) {
  return std::make_unique<T>(parent);
}

template <typename T>
std::unique_ptr<Control> Captioned(Container& parent, const std::string& caption) {
  auto control = std::make_unique<T>(parent);
  control->SetCaption(caption);
  return control;
}

std::unique_ptr<Control> StatusWithPanel(Container& parent, const std::string& caption) {
  auto bar = std::make_unique<StatusBar>(parent);
  bar->AddPanel(100, caption);
  return bar;
}

const Kind kKinds[] = {
    {"Label", Captioned<Label>, true},     {"Panel", Plain<Panel>, false},
    {"Bevel", Plain<Bevel>, false},        {"CheckBox", Captioned<CheckBox>, true},
    {"Button", Captioned<Button>, true},   {"ComboBox", Plain<ComboBox>, false},
    {"Edit", Plain<Edit>, false},          {"TrackBar", Plain<TrackBar>, false},
    {"StatusBar", StatusWithPanel, false},
};

TEST_F(Win32AccessibilityTest, EveryKindCarriesItsNameAndDescriptionAndFollowsChanges) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string caption = std::string("Caption of the ") + kind.name;
    std::unique_ptr<Control> control = kind.make(*form, caption);
    control->SetBounds(10, 10, 120, 24);
    const HWND hwnd = Hwnd(*control);
    // What the system says of the control by itself.
    const ClientObject system(hwnd);
    const std::optional<std::wstring> system_name = system.Name();
    const long system_role = system.Role();
    if (kind.announced_by_caption) {
      EXPECT_EQ(system_name, Wide(caption));
    }

    control->SetAccessibleName(std::string("Name of the ") + kind.name);
    control->SetAccessibleDescription(std::string("Description of the ") + kind.name);
    const ClientObject held(hwnd);
    EXPECT_EQ(held.Name(), Wide(std::string("Name of the ") + kind.name));
    EXPECT_EQ(held.Description(), Wide(std::string("Description of the ") + kind.name));
    EXPECT_EQ(held.Role(), system_role);  // the kind stays what the system says it is

    // Later changes reach an object that a screen reader holds already, and
    // a new one.
    control->SetAccessibleName("Renamed");
    control->SetAccessibleDescription("Described again");
    const ClientObject fresh(hwnd);
    for (const ClientObject* reader : {&held, &fresh}) {
      EXPECT_EQ(reader->Name(), L"Renamed");
      EXPECT_EQ(reader->Description(), L"Described again");
    }

    // Without a name of its own, the system's own again (a caption).
    control->SetAccessibleName("");
    EXPECT_EQ(ClientObject(hwnd).Name(), system_name);
    EXPECT_EQ(ClientObject(hwnd).Description(), L"Described again");
  }
}

// What a screen reader hears of changes: the system's events of the client
// objects of this thread's windows.
std::vector<std::pair<DWORD, HWND>>* heard = nullptr;

void CALLBACK Hear(HWINEVENTHOOK /*hook*/, DWORD event, HWND hwnd, LONG object, LONG child, DWORD /*thread*/,
                   DWORD /*time*/) {
  if (heard != nullptr && object == OBJID_CLIENT && child == CHILDID_SELF) heard->emplace_back(event, hwnd);
}

TEST_F(Win32AccessibilityTest, ChangesAreAnnouncedToScreenReaders) {
  Button button(*form);
  button.SetCaption("Go");
  std::vector<std::pair<DWORD, HWND>> events;
  heard = &events;
  const HWINEVENTHOOK hook =
      ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr, Hear,
                        ::GetCurrentProcessId(), ::GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  button.SetAccessibleName("Go on");
  button.SetAccessibleDescription("Goes on");
  button.SetAccessibleName("Go on");  // no change: nothing to hear
  button.SetAccessibleName("Go further");
  const HWND hwnd = Hwnd(button);
  EXPECT_TRUE(testing::ProcessMessagesUntil([&] { return events.size() >= 3; }, 2000));
  ::UnhookWinEvent(hook);
  heard = nullptr;
  using Heard = std::vector<std::pair<DWORD, HWND>>;
  EXPECT_EQ(events, (Heard{{EVENT_OBJECT_NAMECHANGE, hwnd},
                           {EVENT_OBJECT_DESCRIPTIONCHANGE, hwnd},
                           {EVENT_OBJECT_NAMECHANGE, hwnd}}));
}

TEST_F(Win32AccessibilityTest, TheWindowCarriesItsNameAndDescription) {
  form->SetCaption("The window's caption");
  const HWND hwnd = Hwnd(*form);
  const std::optional<std::wstring> system_name = ClientObject(hwnd).Name();
  form->SetAccessibleName("Main window");
  form->SetAccessibleDescription("Measures the clock");
  EXPECT_EQ(ClientObject(hwnd).Name(), L"Main window");
  EXPECT_EQ(ClientObject(hwnd).Description(), L"Measures the clock");
  form->SetAccessibleName("");
  EXPECT_EQ(ClientObject(hwnd).Name(), system_name);
}

TEST_F(Win32AccessibilityTest, AControlWithADescriptionAloneIsAnnouncedByItsCaption) {
  Button described(*form);
  described.SetCaption("Start");
  Button plain(*form);
  plain.SetCaption("Start");
  described.SetAccessibleDescription("Starts the counter");
  const ClientObject reader(Hwnd(described));
  EXPECT_EQ(reader.Name(), L"Start");
  EXPECT_EQ(reader.Description(), L"Starts the counter");
  EXPECT_EQ(reader.Role(), ClientObject(Hwnd(plain)).Role());
  EXPECT_EQ(ClientObject(Hwnd(plain)).Description(), std::nullopt);
}

TEST_F(Win32AccessibilityTest, TextsOutsideAsciiReadAsTheSameTextAsACaption) {
  // Single-byte texts of the system's code page: the degree sign and the
  // micro sign in the Western one.
  const std::string text =
      "25 \xB0"
      "C in 10 \xB5s";
  Button captioned(*form);
  captioned.SetCaption(text);
  Button named(*form);
  named.SetCaption("x");
  named.SetAccessibleName(text);
  named.SetAccessibleDescription(text);
  const std::optional<std::wstring> caption = ClientObject(Hwnd(captioned)).Name();
  ASSERT_TRUE(caption.has_value());
  EXPECT_EQ(caption->size(), text.size());
  EXPECT_EQ(ClientObject(Hwnd(named)).Name(), caption);
  EXPECT_EQ(ClientObject(Hwnd(named)).Description(), caption);
}

// The children of a window's client object, as a screen reader lists them.
std::vector<std::wstring> ChildNames(const ClientObject& parent) {
  LONG count = 0;
  EXPECT_EQ(parent.Get()->get_accChildCount(&count), S_OK);
  std::vector<VARIANT> children(static_cast<std::size_t>(std::max<LONG>(count, 0)));
  LONG obtained = 0;
  EXPECT_TRUE(SUCCEEDED(::AccessibleChildren(parent.Get(), 0, count, children.data(), &obtained)));
  std::vector<std::wstring> names;
  for (LONG i = 0; i < obtained; ++i) {
    VARIANT& child = children[static_cast<std::size_t>(i)];
    if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      HWND window = nullptr;
      void* object = nullptr;
      if (SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IAccessible), &object))) {
        ::WindowFromAccessibleObject(static_cast<IAccessible*>(object), &window);
        static_cast<IAccessible*>(object)->Release();
      }
      names.push_back(window != nullptr ? ClientObject(window).Name().value_or(L"") : L"?");
    } else {
      names.push_back(L"(element)");
    }
    ::VariantClear(&child);
  }
  return names;
}

TEST_F(Win32AccessibilityTest, ANamedContainerStillListsItsChildren) {
  Panel panel(*form);
  panel.SetBounds(0, 0, 300, 40);
  Button first(panel);
  first.SetCaption("First");
  first.SetBounds(0, 0, 60, 20);
  Button second(panel);
  second.SetCaption("Second");
  second.SetBounds(70, 0, 60, 20);
  second.SetAccessibleName("Second button");
  const std::vector<std::wstring> system_children = ChildNames(ClientObject(Hwnd(panel)));
  EXPECT_EQ(system_children, (std::vector<std::wstring>{L"First", L"Second button"}));

  panel.SetAccessibleName("Options");
  const ClientObject named(Hwnd(panel));
  EXPECT_EQ(named.Name(), L"Options");
  EXPECT_EQ(ChildNames(named), system_children);
}

TEST_F(Win32AccessibilityTest, TheObjectIsOneComObjectWithItsWindow) {
  Button button(*form);
  button.SetCaption("Go");
  button.SetAccessibleName("Go on");
  const HWND hwnd = Hwnd(button);
  const ClientObject reader(hwnd);
  IAccessible* object = reader.Get();
  ASSERT_NE(object, nullptr);

  // One identity: IUnknown is the same from each of its interfaces, and
  // each interface leads back to the others.
  void* unknown = nullptr;
  void* window_interface = nullptr;
  void* dispatch = nullptr;
  ASSERT_EQ(object->QueryInterface(__uuidof(IUnknown), &unknown), S_OK);
  ASSERT_EQ(object->QueryInterface(__uuidof(IOleWindow), &window_interface), S_OK);
  ASSERT_EQ(object->QueryInterface(__uuidof(IDispatch), &dispatch), S_OK);
  void* unknown_again = nullptr;
  ASSERT_EQ(static_cast<IOleWindow*>(window_interface)->QueryInterface(__uuidof(IUnknown), &unknown_again),
            S_OK);
  EXPECT_EQ(unknown_again, unknown);
  void* accessible_again = nullptr;
  ASSERT_EQ(
      static_cast<IOleWindow*>(window_interface)->QueryInterface(__uuidof(IAccessible), &accessible_again),
      S_OK);
  EXPECT_EQ(accessible_again, static_cast<void*>(object));
  void* nothing = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(__uuidof(IClassFactory), &nothing), E_NOINTERFACE);
  EXPECT_EQ(nothing, nullptr);

  // It stands for the control's window.
  HWND found = nullptr;
  EXPECT_EQ(static_cast<IOleWindow*>(window_interface)->GetWindow(&found), S_OK);
  EXPECT_EQ(found, hwnd);
  found = nullptr;
  EXPECT_EQ(::WindowFromAccessibleObject(object, &found), S_OK);
  EXPECT_EQ(found, hwnd);

  for (void* taken : {unknown, window_interface, dispatch, unknown_again, accessible_again}) {
    static_cast<IUnknown*>(taken)->Release();
  }
  // Still alive for the reader, whose reference the fixture's end counts.
  EXPECT_EQ(reader.Name(), L"Go on");
}

TEST_F(Win32AccessibilityTest, AnObjectHeldAfterItsControlWentSaysNothingOfIt) {
  auto button = std::make_unique<Button>(*form);
  button->SetCaption("Go");
  button->SetAccessibleName("Go on");
  button->SetAccessibleDescription("Goes on");
  const ClientObject reader(Hwnd(*button));
  EXPECT_EQ(reader.Name(), L"Go on");
  button.reset();
  EXPECT_NE(reader.Name(), L"Go on");
  EXPECT_NE(reader.Description(), L"Goes on");
}

}  // namespace
}  // namespace tarvo::gui
