#include "app/ui/format.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QStringList>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "core/foundation/calendar.h"
#include "core/foundation/system_time_zone.h"

namespace larkwell::Format {

namespace {

QString toQString(const icu::UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::UnicodeString toUnicode(const QString& s) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()), int32_t(s.size()));
}

// The locale and time zone in force now; a formatter built for another pair
// is rebuilt, so a change of either shows at the next use.
std::string currentSetting() {
  std::string out = icu::Locale::getDefault().getName();
  out += '|';
  out += SystemTimeZone::localId();
  return out;
}

// A date format built from a skeleton: the locale picks field order,
// separators and the 12- or 24-hour clock. Views call these on the main
// thread; each thread keeps its own.
class DateStyle {
 public:
  explicit DateStyle(const char16_t* skeleton) : skeleton_(skeleton) {}

  QString format(Timestamp t) {
    const std::string setting = currentSetting();
    if (!format_ || setting != setting_) build(setting);
    if (!format_) return {};
    // A view formats the same times on every paint (a list's rows).
    Made& made = made_[size_t(uint64_t(t.ms) * 0x9E3779B97F4A7C15ull >> 58)];
    if (made.text.isNull() || made.ms != t.ms) {
      icu::UnicodeString out;
      format_->format(static_cast<UDate>(t.ms), out);
      made = {t.ms, toQString(out)};
    }
    return made.text;
  }

 private:
  void build(const std::string& setting) {
    format_.reset();
    made_ = {};
    setting_ = setting;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(userDateLocale().c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return;
    const icu::UnicodeString pattern = generator->getBestPattern(skeleton_, status);
    if (U_FAILURE(status)) return;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return;
    format->adoptTimeZone(SystemTimeZone::local().release());
    format_ = std::move(format);
  }

  icu::UnicodeString skeleton_;
  std::string setting_;
  std::unique_ptr<icu::DateFormat> format_;
  // The last texts made under the setting, by time (a text made is never
  // null, so a null one is free).
  struct Made {
    int64_t ms = 0;
    QString text;
  };
  std::array<Made, 64> made_;
};

enum class NumberStyle { compactInteger, compactDecimal, plainDecimal };

icu::number::LocalizedNumberFormatter numberFormatter(NumberStyle style) {
  using namespace icu::number;
  const icu::Locale& locale = icu::Locale::getDefault();
  switch (style) {
    case NumberStyle::compactInteger:
      return NumberFormatter::withLocale(locale).notation(Notation::compactShort());
    case NumberStyle::compactDecimal:
      return NumberFormatter::withLocale(locale)
          .notation(Notation::compactShort())
          .precision(Precision::minMaxFraction(0, 1));
    case NumberStyle::plainDecimal:
      return NumberFormatter::withLocale(locale).precision(Precision::minMaxFraction(0, 1));
  }
  return NumberFormatter::withLocale(locale);
}

// ICU skips every call once the status has failed, so one status carries
// through building and writing the number.
QString formatted(const icu::number::FormattedNumber& number, UErrorCode& status) {
  const icu::UnicodeString text = number.toString(status);
  return U_SUCCESS(status) ? toQString(text) : kMissing;
}

}  // namespace

QString time(Timestamp t) {
  thread_local DateStyle style(u"jmm");
  return style.format(t);
}

QString dayTime(Timestamp t) {
  thread_local DateStyle style(u"EEEMMMdjmm");
  return style.format(t);
}

QString short_(Timestamp t) {
  thread_local DateStyle style(u"MMMd");
  return style.format(t);
}

QString compact(std::optional<int64_t> value) {
  if (!value) return kMissing;
  UErrorCode status = U_ZERO_ERROR;
  return formatted(numberFormatter(NumberStyle::compactInteger).formatInt(*value, status), status);
}

QString compact(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return kMissing;
  UErrorCode status = U_ZERO_ERROR;
  return formatted(numberFormatter(NumberStyle::compactDecimal).formatDouble(*value, status),
                   status);
}

QString outlier(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return kMissing;
  UErrorCode status = U_ZERO_ERROR;
  const QString number =
      formatted(numberFormatter(NumberStyle::plainDecimal).formatDouble(*value, status), status);
  return U_SUCCESS(status) ? number + QChar(0x00D7) : kMissing;
}

QString joined(const std::vector<QString>& items) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> formatter(
      icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
  std::vector<icu::UnicodeString> parts;
  parts.reserve(items.size());
  for (const auto& item : items) parts.push_back(toUnicode(item));
  icu::UnicodeString out;
  if (U_SUCCESS(status)) formatter->format(parts.data(), int32_t(parts.size()), out, status);
  if (U_FAILURE(status)) {
    // Without the locale's rules the names still all show.
    QStringList names(items.begin(), items.end());
    return names.join(QStringLiteral(", "));
  }
  return toQString(out);
}

}  // namespace larkwell::Format
