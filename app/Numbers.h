// Numbers shown and read by the window: the user's decimal separator, rounding halves to even,
// and conversions that never overflow.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

// Rounds half to even and bounds the result to the 32-bit range; NaN gives 0.
int32_t RoundToInt(double Value);

// printf-style "%.<Decimals>f" with the locale's decimal separator, no group separators.
QString FormatFixed(double Value, int Decimals, const QLocale& Locale);

// A decimal number in the locale's notation; false for anything else, an empty text, "nan" and
// "inf" included. Values beyond the single-precision range become infinite rather than
// overflowing.
bool ParseFloat(const QString& Text, const QLocale& Locale, float& Value);
// A 32-bit signed integer; false for anything else.
bool ParseInt32(const QString& Text, const QLocale& Locale, int32_t& Value);
