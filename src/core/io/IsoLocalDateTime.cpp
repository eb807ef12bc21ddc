/*
 * Converts between date-times and a short text form without a zone. Both directions use an invalid
 * or empty value to signal bad input and do not throw, so callers must check the result.
 */
#include "io/IsoLocalDateTime.h"

#include <QRegularExpression>

namespace palvorenth {

QString IsoLocalDateTime::format(const QDateTime &dateTime) {
    if (!dateTime.isValid()) {
        return QString();
    }
    // The clock time is written as it stands in the value, with no conversion to local time.
    const QTime time = dateTime.time();
    QString text =
        dateTime.date().toString(QStringLiteral("yyyy-MM-dd")) + u'T' + time.toString(QStringLiteral("HH:mm"));
    // Milliseconds bring the seconds along even when those are zero: 14:05:00.120, not 14:05.120.
    if (time.second() != 0 || time.msec() != 0) {
        text += time.toString(QStringLiteral(":ss"));
    }
    if (time.msec() != 0) {
        text += time.toString(QStringLiteral(".zzz"));
    }
    return text;
}

QDateTime IsoLocalDateTime::parse(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return QDateTime();
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QString fraction = match.captured(7);
    // Padding on the right makes .5 mean 500 ms and not 5; longer fractions are cut, so .123987
    // gives 123.
    const int msec = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, u'0').toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), msec);
    // The pattern checks digits only, so 2026-02-30 gets this far and is refused here.
    if (!date.isValid() || !time.isValid()) {
        return QDateTime();
    }
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace palvorenth
