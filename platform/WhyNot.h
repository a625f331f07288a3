// The answer to a question whose "no" is an ordinary outcome with a reason worth telling (no entry
// can jump, no zero crossing nearby): a value, or why there is none. Failures are thrown, never
// returned this way; the reason is an English phrase that the command line shows, and, where the
// question has one, a value (Fault) from which the window makes its own words.
#pragma once

#include <optional>
#include <string>
#include <utility>

struct TNoFault {};

template <class Fault = TNoFault>
struct TWhyNot {
  std::string Why;
  Fault Reason{};
};
TWhyNot(std::string) -> TWhyNot<TNoFault>;
TWhyNot(const char*) -> TWhyNot<TNoFault>;

template <class T, class Fault = TNoFault>
class TOrWhyNot {
public:
  TOrWhyNot(T Value) : FValue(std::move(Value)) {}
  TOrWhyNot(TWhyNot<Fault> Not) : FWhy(std::move(Not.Why)), FReason(std::move(Not.Reason)) {}

  bool has_value() const { return FValue.has_value(); }
  explicit operator bool() const { return FValue.has_value(); }
  const T& operator*() const { return *FValue; }
  const T* operator->() const { return &*FValue; }
  const std::optional<T>& Value() const { return FValue; }
  // Why there is no value; empty when there is one.
  const std::string& Why() const { return FWhy; }
  // The same as a value; meaningless when there is a value.
  const Fault& Reason() const { return FReason; }

private:
  std::optional<T> FValue;
  std::string FWhy;
  Fault FReason{};
};
