// Number formatting and parsing for the window's fields.
#include "app/Numbers.h"

#include <cmath>
#include <limits>

// Converts between numbers and the text of the window's fields. Rounding is bounded to its range,
// formatting puts in the locale's decimal point, and both parsers return success and leave Value
// untouched on failure.
int32_t RoundToInt(double Value) {
  if (std::isnan(Value)) return 0;
  const double r = std::nearbyint(Value);
  // The bounds come before the cast, which is undefined for a double outside the 32-bit range.
  if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(r);
}

QString FormatFixed(double Value, int Decimals, const QLocale& Locale) {
  // asprintf writes a point whatever the locale, so there is one character to swap.
  QString text = QString::asprintf("%.*f", Decimals, Value);
  return text.replace(QLatin1Char('.'), Locale.decimalPoint());
}

bool ParseFloat(const QString& Text, const QLocale& Locale, float& Value) {
  QLocale strict = Locale;
  strict.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double v = strict.toDouble(Text.trimmed(), &ok);
  // The locale also reads "nan" and "inf"; those are no times.
  if (!ok || !std::isfinite(v)) return false;
  constexpr double kMax = std::numeric_limits<float>::max();
  // 1e39 is a finite double but too big for a float: it reads as infinity, with success.
  if (v > kMax) Value = std::numeric_limits<float>::infinity();
  else if (v < -kMax) Value = -std::numeric_limits<float>::infinity();
  else Value = static_cast<float>(v);
  return true;
}

bool ParseInt32(const QString& Text, const QLocale& Locale, int32_t& Value) {
  QLocale strict = Locale;
  strict.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const int v = strict.toInt(Text.trimmed(), &ok);
  if (ok) Value = v;
  return ok;
}
