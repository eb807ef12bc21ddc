#pragma once

#include <QDateTime>
#include <QString>

namespace palvorenth {

// The ISO-8601 local date-time form that profile and recent-list files use: 2026-03-01T14:05:09.123, with
// the seconds and the fraction written only as far as they are not zero (2026-03-01T14:05).
class IsoLocalDateTime {
public:
    static QString format(const QDateTime &dateTime);
    // Date, "T", hours and minutes, optional seconds, optional fraction (up to nine digits, kept to the
    // millisecond); no zone. Anything else gives an invalid QDateTime.
    static QDateTime parse(const QString &text);
};

} // namespace palvorenth
