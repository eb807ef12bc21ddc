#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace palvorenth {

// What the copy engine does with a target table that already exists.
class ConflictMode {
public:
    enum Value { DROP_AND_RECREATE, TRUNCATE_ONLY, SKIP_EXISTING };

    constexpr ConflictMode(Value value) : m_value(value) {}

    static QList<ConflictMode> values();
    static std::optional<ConflictMode> fromName(const QString &name);

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString name() const;
    QString getI18nKey() const;
    QString getDefaultDescription() const;
    // The localised text of the key, or the English default when the bundle has no text for it.
    QString getDescription() const;
    QString toString() const { return getDescription(); }

private:
    Value m_value;
};

} // namespace palvorenth
