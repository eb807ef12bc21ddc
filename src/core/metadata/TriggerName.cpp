/*
 * Converts trigger names between a table-and-name pair and one text, and matches selected texts
 * against listed ones. text() quotes a part where needed and parse() undoes that, while resolve()
 * parses both sides and relies on covers() to pair them.
 */
#include "metadata/TriggerName.h"

#include <QSet>

namespace palvorenth {

namespace {

// The quotes keep a dot inside a name apart from the separator: table a.b with trigger c gives
// "a.b".c.
QString part(const QString &text) {
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Reads one part from position at; leaves at on the character after it.
QString readPart(const QString &text, qsizetype &at) {
    if (at < text.size() && text[at] == QLatin1Char('"')) {
        QString out;
        for (qsizetype i = at + 1; i < text.size(); ++i) {
            if (text[i] != QLatin1Char('"')) {
                out += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                out += QLatin1Char('"');
                ++i;
            } else {
                at = i + 1;
                return out;
            }
        }
        // No position in a text is -1, so both end checks in parse() fail and the whole text
        // becomes the name.
        at = -1; // unterminated
        return {};
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'), at);
    const QString out = text.mid(at, dot < 0 ? -1 : dot - at);
    at = dot < 0 ? text.size() : dot;
    return out;
}

} // namespace

TriggerName TriggerName::parse(const QString &text) {
    qsizetype at = 0;
    const QString first = readPart(text, at);
    if (at == text.size())
        return TriggerName(QString(), first);
    // A third part, as in a.b.c, leaves the position short of the end, so that text is kept as one
    // bare name.
    if (at > 0 && at < text.size() && text[at] == QLatin1Char('.')) {
        ++at;
        const QString second = readPart(text, at);
        if (at == text.size() && !first.isEmpty())
            return TriggerName(first, second);
    }
    // Not in the two-part form: the whole text is one name.
    return TriggerName(QString(), text);
}

QString TriggerName::text() const {
    return hasTable() ? part(m_table) + QLatin1Char('.') + part(m_name) : part(m_name);
}

bool TriggerName::covers(const TriggerName &listed) const {
    return m_name == listed.m_name && (!hasTable() || m_table == listed.m_table);
}

QStringList TriggerName::resolve(const QStringList &selected, const QStringList &listed) {
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString &text) {
        if (!seen.contains(text)) {
            seen.insert(text);
            out.append(text);
        }
    };
    // One selected text can add several triggers: audit yields both orders.audit and items.audit
    // when both are listed. The set drops a repeat when a later selected text names the same
    // trigger.
    for (const QString &text : selected) {
        const TriggerName wanted = parse(text);
        bool found = false;
        for (const QString &candidate : listed) {
            const TriggerName trigger = parse(candidate);
            // A bare name from an old profile may itself hold a dot: it still names that trigger.
            if (candidate == text || wanted.covers(trigger) || trigger.name() == text) {
                add(candidate);
                found = true;
            }
        }
        if (!found)
            add(text);
    }
    return out;
}

} // namespace palvorenth
