#pragma once
// Failures of system calls as values. A SystemError carries the system's own error
// number (errno on Linux, GetLastError() on Windows: the decimal "system error
// code" that boxes show in their captions) and the system's text for it.
//
// Status is the result of a call that gives nothing back, ErrorOr<T> of one that
// gives a T. Both test true on success, so `if (!CreateFolder(path))` reads as
// before; the failure's error is then in Error().

#include <string>
#include <utility>
#include <variant>

namespace platform {

struct SystemError {
  int code = 0;      // errno / GetLastError(); 0 when no system call failed
  std::string text;  // the system's description of `code`

  // The code in decimal, as captions show it.
  std::string CodeText() const { return std::to_string(code); }
};

// The calling thread's last system error (errno / GetLastError()) with its text.
// Call it right after the failing call. Any thread.
SystemError LastSystemError();
// The error with the given code and the system's text for it. Any thread.
SystemError SystemErrorFromCode(int code);

// Whether `error` says that another program holds the file (a running program's
// executable, a file opened without sharing or locked): ETXTBSY and EBUSY on
// Linux, ERROR_SHARING_VIOLATION and ERROR_LOCK_VIOLATION on Windows. Any thread.
bool IsFileInUse(const SystemError& error);

// Success, or the system error that ended the call.
class Status {
 public:
  Status() = default;  // success
  Status(SystemError error) : failed_(true), error_(std::move(error)) {}  // NOLINT: a failure converts

  static Status Success() { return Status(); }

  explicit operator bool() const { return !failed_; }
  bool Ok() const { return !failed_; }
  // The failure's error; code 0 after success.
  const SystemError& Error() const { return error_; }

 private:
  bool failed_ = false;
  SystemError error_;
};

// A value, or the system error that kept the call from producing it. Reads like an
// optional: test it, then * or -> for the value.
template <class T>
class ErrorOr {
 public:
  ErrorOr(T value) : state_(std::in_place_index<0>, std::move(value)) {}             // NOLINT
  ErrorOr(SystemError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  explicit operator bool() const { return state_.index() == 0; }
  bool Ok() const { return state_.index() == 0; }

  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  T& Value() { return std::get<0>(state_); }
  const T& Value() const { return std::get<0>(state_); }

  // The failure's error; an empty error (code 0) after success.
  SystemError Error() const { return state_.index() == 1 ? std::get<1>(state_) : SystemError{}; }

 private:
  std::variant<T, SystemError> state_;
};

}  // namespace platform
