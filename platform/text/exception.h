// The program's failures: exception objects that carry a fixed message, as the
// class library that the program was first written against had them.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tarvo {

// Base of every exception the program raises on purpose. `Message` is what the
// user sees in the message box that reports it.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
};

// A text that does not convert to a number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tarvo
