// Reading a window as a screen reader on Windows does, through Microsoft
// Active Accessibility: the window's client object, its name, description
// and role. For the Windows tests (under Wine or Windows).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, whose types it uses.
#include <oleacc.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace tarvo::gui::testing {

// COM for the test's thread, as a screen reader has it.
class ComApartment {
 public:
  ComApartment() : joined_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (joined_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool joined_;
};

// A text the system gives as a BSTR, or nothing for none.
inline std::optional<std::wstring> TakeText(HRESULT result, BSTR text) {
  std::optional<std::wstring> taken;
  if (result == S_OK && text != nullptr) taken = std::wstring(text, ::SysStringLen(text));
  ::SysFreeString(text);
  return taken;
}

// The program's single-byte text as the system shows it (its code page).
inline std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                           static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  return wide;
}

// A client's reference to a window's client object, as a screen reader
// holds it: it asks the object again on every read.
class ClientObject {
 public:
  explicit ClientObject(HWND hwnd) {
    void* object = nullptr;
    const HRESULT result =
        ::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible), &object);
    EXPECT_EQ(result, S_OK) << "no accessible object for the window";
    if (SUCCEEDED(result)) object_ = static_cast<IAccessible*>(object);
  }
  ~ClientObject() {
    if (object_ != nullptr) object_->Release();
  }
  ClientObject(ClientObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ClientObject(const ClientObject&) = delete;
  ClientObject& operator=(const ClientObject&) = delete;

  IAccessible* Get() const { return object_; }

  std::optional<std::wstring> Name() const {
    if (object_ == nullptr) return std::nullopt;
    BSTR text = nullptr;
    const HRESULT result = object_->get_accName(Self(), &text);
    return TakeText(result, text);
  }
  std::optional<std::wstring> Description() const {
    if (object_ == nullptr) return std::nullopt;
    BSTR text = nullptr;
    const HRESULT result = object_->get_accDescription(Self(), &text);
    return TakeText(result, text);
  }
  // A ROLE_SYSTEM_* value, or -1.
  long Role() const {
    if (object_ == nullptr) return -1;
    VARIANT role;
    ::VariantInit(&role);
    const HRESULT result = object_->get_accRole(Self(), &role);
    const long value = result == S_OK && role.vt == VT_I4 ? role.lVal : -1;
    ::VariantClear(&role);
    return value;
  }

 private:
  static VARIANT Self() {
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
  }

  IAccessible* object_ = nullptr;
};

}  // namespace tarvo::gui::testing
