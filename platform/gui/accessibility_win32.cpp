// Names, descriptions and roles for the accessibility interface of Windows
// (see accessibility_win32.h).
//
// The documented way to give a window's client object a name of its own is
// Dynamic Annotation: IAccPropServices::SetHwndPropStr (SetHwndProp for the
// role) keeps the text with the window, and the system's own objects of the
// window answer with it, to MSAA clients and to UI Automation's proxies alike.
// Wine's oleacc makes the service object but answers E_NOTIMPL to every call
// that sets or clears a property, and its objects keep the system's names.
// So a window is annotated wherever the system takes it; a window whose
// annotation was refused answers WM_GETOBJECT for its client object itself,
// with a small object of ours around the system's standard one
// (CreateStdAccessibleObject): the name, description and role given here
// come from us, everything else (state, location, children, what a text says
// without a name of its own) from the standard object. Where annotation works
// the window keeps the system's own objects, as every other window does.
//
// Both ways read the same texts, kept per window in a record that a subclass
// of the window holds and frees when the window goes.
#include "platform/gui/accessibility_win32.h"

// After windows.h, whose types they use.
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace tarvo::gui::win32 {

namespace {

constexpr DWORD kClient = static_cast<DWORD>(OBJID_CLIENT);

// The identifiers of oleacc.h that its import library does not define. (The
// uuid library, which does, defines IID_IAccessible too, as oleacc's does:
// the two cannot be linked together.)
constexpr GUID kAccPropServicesClass{
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kAccPropServicesInterface{
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID kNameProperty{0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
constexpr GUID kDescriptionProperty{
    0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};
constexpr GUID kRoleProperty{0xcb905ff2, 0x7bd1, 0x4c05, {0xb3, 0xc8, 0xe6, 0xc2, 0x41, 0x36, 0x4d, 0x70}};

std::atomic<std::size_t> live_objects{0};

// What a window's client object says instead of the system's own: empty
// texts and no role leave the system's own.
struct AccessibleTexts {
  std::wstring name;
  std::wstring description;
  std::optional<long> role;
  // The window went: objects still held by clients answer as the standard
  // object does (for a window that is no more).
  bool window_gone = false;
};

// The program's texts are single-byte texts of the system's code page, as
// the captions it gives the controls (SetWindowTextA) are.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

HRESULT Answer(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// A window's client object: the system's standard object with the name,
// description and role given to the window. It reads them when it is asked,
// so a client that holds it hears later changes. One identity and one count
// for its three interfaces: IAccessible (with IDispatch and IUnknown),
// IOleWindow (the window it stands for) and, where the standard object
// enumerates its children, IEnumVARIANT. (COM interfaces have no destructor:
// the object ends in Release, which alone may delete it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AnnotatedObject final : public IAccessible, public IOleWindow, public IEnumVARIANT {
 public:
  // Takes over the reference to `standard`.
  AnnotatedObject(HWND hwnd, IAccessible* standard, std::shared_ptr<const AccessibleTexts> texts)
      : hwnd_(hwnd), standard_(standard), texts_(std::move(texts)) {
    void* children = nullptr;
    if (SUCCEEDED(standard_->QueryInterface(__uuidof(IEnumVARIANT), &children))) {
      children_ = static_cast<IEnumVARIANT*>(children);
    }
    ++live_objects;
  }

  AnnotatedObject(const AnnotatedObject&) = delete;
  AnnotatedObject& operator=(const AnnotatedObject&) = delete;

  // --- IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
    } else if (iid == __uuidof(IOleWindow)) {
      *out = static_cast<IOleWindow*>(this);
    } else if (iid == __uuidof(IEnumVARIANT) && children_ != nullptr) {
      *out = static_cast<IEnumVARIANT*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(::InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // --- IDispatch: the standard object's type information, with late-bound
  // calls made through this object, so that they get the same answers.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* wrong_argument) override {
    if (iid != GUID{}) return DISP_E_UNKNOWNINTERFACE;  // IID_NULL, as required
    ITypeInfo* info = nullptr;
    const HRESULT found = standard_->GetTypeInfo(0, locale, &info);
    if (FAILED(found) || info == nullptr) return FAILED(found) ? found : E_NOTIMPL;
    const HRESULT invoked = info->Invoke(static_cast<IAccessible*>(this), member, flags, parameters, result,
                                         exception, wrong_argument);
    info->Release();
    return invoked;
  }

  // --- IAccessible: ours where the window was given a text, the standard
  // object's otherwise.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (Ours(child, texts_->name)) return Answer(texts_->name, name);
    return standard_->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (Ours(child, texts_->description)) return Answer(texts_->description, description);
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (texts_->window_gone || !IsSelf(child) || !texts_->role) return standard_->get_accRole(child, role);
    if (role == nullptr) return E_POINTER;
    ::VariantInit(role);
    role->vt = VT_I4;
    role->lVal = *texts_->role;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return standard_->get_accFocus(focus); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG how, VARIANT child) override {
    return standard_->accSelect(how, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

  // --- IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = hwnd_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL /*enter*/) override { return E_NOTIMPL; }

  // --- IEnumVARIANT: the standard object's children (offered only where it
  // has them).
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* children, ULONG* fetched) override {
    return children_->Next(count, children, fetched);
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return children_->Skip(count); }
  HRESULT STDMETHODCALLTYPE Reset() override { return children_->Reset(); }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override { return children_->Clone(copy); }

 private:
  // Only Release ends it.
  ~AnnotatedObject() {
    if (children_ != nullptr) children_->Release();
    standard_->Release();
    --live_objects;
  }

  bool Ours(const VARIANT& child, const std::wstring& text) const {
    return !texts_->window_gone && IsSelf(child) && !text.empty();
  }

  LONG references_ = 1;
  HWND hwnd_;
  IAccessible* standard_;
  IEnumVARIANT* children_ = nullptr;
  std::shared_ptr<const AccessibleTexts> texts_;
};
#pragma GCC diagnostic pop

// COM for this thread: the annotation service and the objects handed to
// clients need it. The window thread joins a single-threaded apartment the
// first time one of its windows is given a text (a thread that has chosen
// its apartment keeps it), and stays in it for its life, as a window
// thread does.
void EnsureApartment() {
  thread_local const bool joined = [] {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
  }();
  (void)joined;
}

// The thread's annotation service, made on first use and kept for the
// thread's life; null where the system has none or does not keep
// annotations.
IAccPropServices*& ThreadServices() {
  thread_local IAccPropServices* services = nullptr;
  return services;
}

IAccPropServices* Services() {
  thread_local bool tried = false;
  IAccPropServices*& services = ThreadServices();
  if (!tried) {
    tried = true;
    void* made = nullptr;
    if (SUCCEEDED(::CoCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                     kAccPropServicesInterface, &made))) {
      services = static_cast<IAccPropServices*>(made);
    }
  }
  return services;
}

// After a call to the service: one that the system does not implement (Wine)
// is not tried again.
HRESULT Checked(HRESULT result) {
  if (result == E_NOTIMPL) {
    IAccPropServices*& services = ThreadServices();
    if (services != nullptr) services->Release();
    services = nullptr;
  }
  return result;
}

bool AnnotateText(HWND hwnd, const MSAAPROPID& property, const std::wstring& text) {
  IAccPropServices* services = Services();
  if (services == nullptr) return false;
  if (text.empty())
    return SUCCEEDED(Checked(services->ClearHwndProps(hwnd, kClient, CHILDID_SELF, &property, 1)));
  return SUCCEEDED(Checked(services->SetHwndPropStr(hwnd, kClient, CHILDID_SELF, property, text.c_str())));
}

bool AnnotateRole(HWND hwnd, long role) {
  IAccPropServices* services = Services();
  if (services == nullptr) return false;
  VARIANT value;
  ::VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = role;
  return SUCCEEDED(Checked(services->SetHwndProp(hwnd, kClient, CHILDID_SELF, kRoleProperty, value)));
}

// A window that was given texts: the texts (shared with the objects handed
// out for it) and how the system took them.
struct WindowRecord {
  std::shared_ptr<AccessibleTexts> texts = std::make_shared<AccessibleTexts>();
  // The system refused an annotation: the window answers WM_GETOBJECT.
  bool answers_object = false;
  // The system keeps annotations of the window: cleared when it goes.
  bool annotated = false;

  // After an annotation was tried (the window did not answer itself yet).
  void Annotated(bool taken) {
    if (taken) {
      annotated = true;
    } else {
      answers_object = true;
    }
  }
};

// The subclass of a window that was given texts, and the property that
// finds its record.
constexpr UINT_PTR kSubclassId = 1;
constexpr const char* kRecordProperty = "TarvoAccessible";

// The window's client object, or 0 to leave the message to the system.
LRESULT AnswerClientObject(HWND hwnd, WPARAM wparam, const std::shared_ptr<AccessibleTexts>& texts) {
  void* made = nullptr;
  if (FAILED(::CreateStdAccessibleObject(hwnd, OBJID_CLIENT, __uuidof(IAccessible), &made)) ||
      made == nullptr)
    return 0;
  auto* standard = static_cast<IAccessible*>(made);
  auto* object = new (std::nothrow) AnnotatedObject(hwnd, standard, texts);
  if (object == nullptr) {
    standard->Release();
    return 0;
  }
  // The answer holds a reference of its own until the client takes the object.
  const LRESULT answer =
      ::LresultFromObject(__uuidof(IAccessible), wparam, static_cast<IAccessible*>(object));
  object->Release();
  return answer > 0 ? answer : 0;
}

void Forget(HWND hwnd, WindowRecord* record);

LRESULT CALLBACK AccessibleSubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR /*id*/, DWORD_PTR data) {
  auto* record = reinterpret_cast<WindowRecord*>(data);
  // lparam holds a 32-bit object id, also on 64-bit Windows.
  if (message == WM_GETOBJECT && record->answers_object && static_cast<DWORD>(lparam) == kClient) {
    if (const LRESULT answer = AnswerClientObject(hwnd, wparam, record->texts)) return answer;
  } else if (message == WM_NCDESTROY) {
    Forget(hwnd, record);
  }
  return ::DefSubclassProc(hwnd, message, wparam, lparam);
}

void Forget(HWND hwnd, WindowRecord* record) {
  ::RemoveWindowSubclass(hwnd, AccessibleSubclassProc, kSubclassId);
  ::RemovePropA(hwnd, kRecordProperty);
  if (record->annotated) {
    if (IAccPropServices* services = Services()) {
      const MSAAPROPID properties[] = {kNameProperty, kDescriptionProperty, kRoleProperty};
      services->ClearHwndProps(hwnd, kClient, CHILDID_SELF, properties, 3);
    }
  }
  record->texts->window_gone = true;
  delete record;
}

// The record of a window of this thread, made on first use; null when there
// is no such window.
WindowRecord* RecordFor(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  if (auto* record = static_cast<WindowRecord*>(::GetPropA(hwnd, kRecordProperty))) return record;
  if (!::IsWindow(hwnd)) return nullptr;
  EnsureApartment();
  auto record = std::make_unique<WindowRecord>();
  if (!::SetWindowSubclass(hwnd, AccessibleSubclassProc, kSubclassId,
                           reinterpret_cast<DWORD_PTR>(record.get()))) {
    return nullptr;
  }
  if (!::SetPropA(hwnd, kRecordProperty, record.get())) {
    ::RemoveWindowSubclass(hwnd, AccessibleSubclassProc, kSubclassId);
    return nullptr;
  }
  return record.release();
}

void SetText(HWND hwnd, std::wstring AccessibleTexts::*field, const MSAAPROPID& property, DWORD event,
             const std::string& text) {
  WindowRecord* record = RecordFor(hwnd);
  if (record == nullptr) return;
  std::wstring& kept = (*record->texts).*field;
  kept = Wide(text);
  if (!record->answers_object) record->Annotated(AnnotateText(hwnd, property, kept));
  ::NotifyWinEvent(event, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace

void SetWindowAccessibleName(HWND hwnd, const std::string& name) {
  SetText(hwnd, &AccessibleTexts::name, kNameProperty, EVENT_OBJECT_NAMECHANGE, name);
}

void SetWindowAccessibleDescription(HWND hwnd, const std::string& description) {
  SetText(hwnd, &AccessibleTexts::description, kDescriptionProperty, EVENT_OBJECT_DESCRIPTIONCHANGE,
          description);
}

void SetWindowAccessibleRole(HWND hwnd, long role) {
  WindowRecord* record = RecordFor(hwnd);
  if (record == nullptr) return;
  record->texts->role = role;
  if (!record->answers_object) record->Annotated(AnnotateRole(hwnd, role));
}

std::size_t LiveAccessibleObjects() { return live_objects.load(); }

}  // namespace tarvo::gui::win32
