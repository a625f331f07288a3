// The answer to a question whose "no" is an ordinary outcome with a reason worth telling (no entry
// can jump, no zero crossing nearby): a value, or why there is none. Failures are thrown, never
// returned this way; the reason is an English phrase that the edge (the window, the command line)
// shows or words in its own language.
#pragma once

#include <optional>
#include <string>
#include <utility>

struct TWhyNot {
  std::string Why;
};

template <class T>
class TOrWhyNot {
public:
  TOrWhyNot(T Value) : FValue(std::move(Value)) {}
  TOrWhyNot(TWhyNot Not) : FWhy(std::move(Not.Why)) {}

  bool has_value() const { return FValue.has_value(); }
  explicit operator bool() const { return FValue.has_value(); }
  const T& operator*() const { return *FValue; }
  const T* operator->() const { return &*FValue; }
  const std::optional<T>& Value() const { return FValue; }
  // Why there is no value; empty when there is one.
  const std::string& Why() const { return FWhy; }

private:
  std::optional<T> FValue;
  std::string FWhy;
};
