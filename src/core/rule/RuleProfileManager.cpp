/*
 * Converts rule profiles to and from JSON and stores them as files. Writing builds the text by
 * hand through ObjectWriter, which fixes member order and layout; reading parses into an
 * OrderedJsonValue tree and copies the known keys onto a default profile. An absent key therefore
 * keeps its default, an unknown key is ignored, and a value of the wrong kind raises ProfileError
 * with the path of the field. saveProfile and loadProfile put file access and logging around
 * toJson and fromJson, which touch no files themselves.
 */
#include "rule/RuleProfileManager.h"

#include "io/AtomicFileWriter.h"
#include "io/BoundedFileReader.h"
#include "logging/Log.h"
#include "model/ProfileError.h"
#include "rule/OrderedJsonValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace palvorenth {

namespace {

using Type = OrderedJsonValue::Type;

// ---- writing --------------------------------------------------------------------------------------------

QString jsonString(const QString &text) {
    // A null text is written as the bare word null and an empty one as "", so the difference
    // between absent and empty survives in the file; readText turns the null back into a null
    // QString.
    if (text.isNull()) {
        return QStringLiteral("null");
    }
    QString out;
    // Room for the text and its two quotes; escapes may make it grow further.
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'"':
            out.append(QLatin1String("\\\""));
            // Inside the switch, continue moves on to the next character of the loop, so an
            // escaped character never reaches the code below.
            continue;
        case u'\\':
            out.append(QLatin1String("\\\\"));
            continue;
        case u'\n':
            out.append(QLatin1String("\\n"));
            continue;
        case u'\r':
            out.append(QLatin1String("\\r"));
            continue;
        case u'\t':
            out.append(QLatin1String("\\t"));
            continue;
        default:
            break;
        }
        // A character beyond U+FFFF takes two UTF-16 units in a QString. The bounds test comes
        // before text[i + 1] is read, so a high surrogate at the very end counts as a lone one.
        const bool pairedHigh = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pairedHigh) {
            out.append(c);
            out.append(text[++i]);
        } else if (c.unicode() < 0x20 || c.isSurrogate()) {
            // Lone surrogates have no UTF-8 form; the escape keeps them through a round trip.
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
        } else {
            out.append(c);
        }
    }
    out.append(u'"');
    return out;
}

QString jsonBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes "key": value pairs of one object at one indentation, two spaces per level.
class ObjectWriter {
public:
    // The opening brace is written at once and close writes the other, so each writer needs
    // exactly one close, after its last member. At level 0 members are indented by two spaces and
    // the closing brace by none; at level 1 by four and two. The writer keeps a reference to out,
    // which must outlive it.
    ObjectWriter(QString &out, int level) : m_out(out), m_indent(QString(2 * (level + 1), u' ')), m_level(level) {
        m_out.append(u'{');
    }
    // rawValue goes in unescaped and must already be JSON, made by jsonString, jsonBool, arrayText
    // or another writer. Only the key is escaped here.
    void member(const QString &key, const QString &rawValue) {
        // The separator goes before each member and not after it, so no comma is left behind the
        // last one.
        m_out.append(m_first ? QStringLiteral("\n") : QStringLiteral(",\n"));
        m_first = false;
        m_out.append(m_indent + jsonString(key) + QStringLiteral(" : ") + rawValue);
    }
    void close() {
        // An object without members closes on the same line as {}.
        if (!m_first) {
            m_out.append(u'\n' + QString(2 * m_level, u' '));
        }
        m_out.append(u'}');
    }

private:
    QString &m_out;
    QString m_indent;
    int m_level;
    bool m_first = true;
};

// Items on the key's line, objects opening there too: [ {...}, {...} ].
QString arrayText(const QStringList &rawItems) {
    if (rawItems.isEmpty()) {
        return QStringLiteral("[ ]");
    }
    return QStringLiteral("[ ") + rawItems.join(QStringLiteral(", ")) + QStringLiteral(" ]");
}

// level is the depth of the object itself. Its first line carries no indent because arrayText
// places it behind the bracket or the preceding item.
QString conditionText(const RuleCondition &condition, int level) {
    QString out;
    ObjectWriter object(out, level);
    object.member(QStringLiteral("columnName"), jsonString(condition.getColumnName()));
    // An absent operator is written as null, which readCondition reads back as no operator.
    // Leaving the key out would bring back the default LIKE on loading.
    const auto op = condition.getOperator();
    object.member(QStringLiteral("operator"),
                  op ? jsonString(RuleCondition::operatorName(*op)) : QStringLiteral("null"));
    object.member(QStringLiteral("value"), jsonString(condition.getValue()));
    object.member(QStringLiteral("priority"), QString::number(condition.getPriority()));
    object.member(QStringLiteral("enabled"), jsonBool(condition.isEnabled()));
    object.member(QStringLiteral("description"), jsonString(condition.getDescription()));
    object.close();
    return out;
}

// ---- reading --------------------------------------------------------------------------------------------

[[noreturn]] void typeError(const QString &where, const QString &expected, const OrderedJsonValue &value) {
    // Always throws, and is marked noreturn so that the readers can end a branch with it without
    // returning a value.
    throw ProfileError(QStringLiteral("Invalid rule profile: %1 must be %2, not %3")
                           .arg(where, expected, OrderedJsonValue::typeName(value.type())));
}

// Texts take strings, and numbers and booleans as their written form; objects and arrays fail.
QString readText(const OrderedJsonValue &value, const QString &where) {
    // Accepting numbers helps files edited by hand: "value": 2026 without quotes still loads as
    // text.
    switch (value.type()) {
    case Type::Null:
        return QString();
    case Type::String:
    case Type::Number:
        return value.text();
    case Type::Bool:
        return jsonBool(value.boolValue());
    default:
        typeError(where, QStringLiteral("a string"), value);
    }
}

// A 32-bit integer from a whole number or a string holding one. Null keeps the current value.
int readInt(const OrderedJsonValue &value, const QString &where, int current) {
    // current is what the caller's object holds at this point, normally the default it was created
    // with.
    if (value.isNull()) {
        return current;
    }
    if (value.type() != Type::Number && value.type() != Type::String) {
        typeError(where, QStringLiteral("a whole number"), value);
    }
    bool ok = false;
    // Going through double admits every spelling of a whole number: 5.0 gives 5 and 1e3 gives
    // 1000, while 2.5 fails the trunc test. A double holds each 32-bit integer exactly, so neither
    // the comparisons nor the result are rounded.
    const double number = value.text().trimmed().toDouble(&ok);
    // The range has to be checked before the cast, since converting a double that does not fit
    // into int is undefined behaviour.
    if (!ok || !std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        throw ProfileError(QStringLiteral("Invalid rule profile: %1 must be a whole number between %2 and %3, not %4")
                               .arg(where, QString::number(std::numeric_limits<int>::min()),
                                    QString::number(std::numeric_limits<int>::max()), value.text()));
    }
    return static_cast<int>(number);
}

// A boolean from true/false or a string holding one of those words. Null keeps the current value.
bool readBool(const OrderedJsonValue &value, const QString &where, bool current) {
    // Numbers are not taken as booleans: 1 and 0 end in the type error, whereas " TRUE " in a
    // string passes, because blanks and case are ignored.
    switch (value.type()) {
    case Type::Null:
        return current;
    case Type::Bool:
        return value.boolValue();
    case Type::String: {
        const QString word = value.text().trimmed();
        if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        throw ProfileError(
            QStringLiteral("Invalid rule profile: %1 must be true or false, not \"%2\"").arg(where, value.text()));
    }
    default:
        typeError(where, QStringLiteral("true or false"), value);
    }
}

// Starts from the default condition, so a file that leaves out a key gets the default for it,
// including the default column, operator and value. An empty object therefore still gives an
// enabled LIKE condition.
RuleCondition readCondition(const OrderedJsonValue &object, const QString &where) {
    RuleCondition condition;
    for (const auto &[key, value] : object.members()) {
        // The path names the exact place in an error, such as conditions[2].priority.
        const QString field = where + u'.' + key;
        if (key == QLatin1String("columnName")) {
            condition.setColumnName(readText(value, field));
        } else if (key == QLatin1String("operator")) {
            const QString name = readText(value, field);
            // Null clears the operator, which is not the same as leaving the key out. Any other
            // text must be a constant name exactly, so "equals" in lower case is rejected.
            if (name.isNull()) {
                condition.setOperator(std::nullopt);
            } else {
                const auto op = RuleCondition::operatorFromName(name);
                if (!op) {
                    throw ProfileError(
                        QStringLiteral("Invalid rule profile: %1 \"%2\" is not an operator name").arg(field, name));
                }
                condition.setOperator(op);
            }
        } else if (key == QLatin1String("value")) {
            condition.setValue(readText(value, field));
        } else if (key == QLatin1String("priority")) {
            // For priority and enabled, null leaves the default in place, unlike the texts, where
            // null replaces it.
            condition.setPriority(readInt(value, field, condition.getPriority()));
        } else if (key == QLatin1String("enabled")) {
            condition.setEnabled(readBool(value, field, condition.isEnabled()));
        } else if (key == QLatin1String("description")) {
            condition.setDescription(readText(value, field));
        }
    }
    return condition;
}

} // namespace

// Every member is written, even when it equals its default, so a saved file keeps its meaning if
// the defaults change. Null texts and absent operators are written as null for the same reason.
QByteArray RuleProfileManager::toJson(const FilterRuleProfile &profile) {
    QString out;
    ObjectWriter root(out, 0);
    root.member(QStringLiteral("profileName"), jsonString(profile.getProfileName()));
    root.member(QStringLiteral("description"), jsonString(profile.getDescription()));
    const auto combine = profile.getCombineOperator();
    root.member(QStringLiteral("combineOperator"),
                combine ? jsonString(FilterRuleProfile::logicalOperatorName(*combine)) : QStringLiteral("null"));
    root.member(QStringLiteral("fallbackCopyAll"), jsonBool(profile.isFallbackCopyAll()));

    QStringList conditions;
    for (const RuleCondition &condition : profile.getConditions()) {
        // Level 1 matches the depth of the conditions within the root object, so their closing
        // braces line up with the root's keys.
        conditions.append(conditionText(condition, 1));
    }
    root.member(QStringLiteral("conditions"), arrayText(conditions));

    QString customWhere;
    // The map is built in a string of its own, because member takes a finished value; it has to be
    // closed before it is handed to root.
    ObjectWriter map(customWhere, 1);
    // Entries keep the order in which the profile holds them and are not sorted, unlike the
    // excluded tables.
    for (const auto &[table, text] : profile.getTableCustomWhere()) {
        map.member(table, jsonString(text));
    }
    map.close();
    root.member(QStringLiteral("tableCustomWhere"), customWhere);

    // Sorted, so that saving the same profile twice gives the same file.
    QStringList excluded(profile.getExcludedTables().cbegin(), profile.getExcludedTables().cend());
    // A QSet iterates in no dependable order. QString's plain comparison goes by character code,
    // so the result does not vary with the locale either.
    std::sort(excluded.begin(), excluded.end());
    QStringList excludedTexts;
    for (const QString &table : excluded) {
        excludedTexts.append(jsonString(table));
    }
    root.member(QStringLiteral("excludedTables"), arrayText(excludedTexts));
    root.close();
    // Ends the file with a line break, as text tools expect.
    out.append(u'\n');
    return out.toUtf8();
}

// Builds a new profile and returns it only when everything has been read, so an error halfway
// leaves the caller with no partly filled one.
FilterRuleProfile RuleProfileManager::fromJson(const QByteArray &json) {
    const OrderedJsonValue document = OrderedJsonValue::parse(json);
    if (document.type() != Type::Object) {
        typeError(QStringLiteral("the document"), QStringLiteral("an object"), document);
    }
    FilterRuleProfile profile;
    for (const auto &[key, value] : document.members()) {
        if (key == QLatin1String("profileName")) {
            profile.setProfileName(readText(value, key));
        } else if (key == QLatin1String("description")) {
            profile.setDescription(readText(value, key));
        } else if (key == QLatin1String("combineOperator")) {
            const QString name = readText(value, key);
            if (name.isNull()) {
                profile.setCombineOperator(std::nullopt);
            } else {
                // As with a condition's operator, null means none and is accepted, while an
                // unknown name stops the load instead of being replaced by a default that would
                // select different rows.
                const auto op = FilterRuleProfile::logicalOperatorFromName(name);
                if (!op) {
                    throw ProfileError(
                        QStringLiteral("Invalid rule profile: combineOperator \"%1\" is not AND or OR").arg(name));
                }
                profile.setCombineOperator(op);
            }
        } else if (key == QLatin1String("fallbackCopyAll")) {
            profile.setFallbackCopyAll(readBool(value, key, profile.isFallbackCopyAll()));
        } else if (key == QLatin1String("conditions")) {
            // An explicit null empties the list, while a missing key leaves the default profile's
            // conditions alone.
            if (value.isNull()) {
                profile.setConditions({});
                continue;
            }
            if (value.type() != Type::Array) {
                typeError(key, QStringLiteral("an array"), value);
            }
            QList<RuleCondition> conditions;
            for (size_t i = 0; i < value.items().size(); ++i) {
                const OrderedJsonValue &item = value.items()[i];
                // The index counts skipped nulls too, so it points at the position in the file: in
                // [null, {...}] the object is reported as conditions[1] although it becomes the
                // first condition stored.
                const QString where = QStringLiteral("conditions[%1]").arg(i);
                if (item.isNull()) {
                    continue; // an absent condition is ignored, as addCondition does
                }
                if (item.type() != Type::Object) {
                    typeError(where, QStringLiteral("an object"), item);
                }
                conditions.append(readCondition(item, where));
            }
            profile.setConditions(conditions);
        } else if (key == QLatin1String("tableCustomWhere")) {
            // Null gives an empty map, which replaces whatever the default profile holds. Entries
            // are appended in file order, so that order reaches the profile.
            FilterRuleProfile::CustomWhereMap map;
            if (!value.isNull()) {
                if (value.type() != Type::Object) {
                    typeError(key, QStringLiteral("an object"), value);
                }
                for (const auto &[table, text] : value.members()) {
                    map.append({table, readText(text, key + u'.' + table)});
                }
            }
            profile.setTableCustomWhere(map);
        } else if (key == QLatin1String("excludedTables")) {
            // Repeated names collapse in the set, and null entries are passed over. A wrong item
            // is reported under the key alone, without its index.
            QSet<QString> tables;
            if (!value.isNull()) {
                if (value.type() != Type::Array) {
                    typeError(key, QStringLiteral("an array"), value);
                }
                for (const OrderedJsonValue &item : value.items()) {
                    if (!item.isNull()) {
                        tables.insert(readText(item, key));
                    }
                }
            }
            profile.setExcludedTables(tables);
        }
    }
    return profile;
}

// Both arguments are checked before anything is written, so a bad call leaves an existing file as
// it was.
void RuleProfileManager::saveProfile(const FilterRuleProfile *profile, const QString &filePath) {
    if (!profile) {
        throw ProfileError(QStringLiteral("Profile cannot be null"));
    }
    if (filePath.isEmpty()) {
        throw ProfileError(QStringLiteral("Target file cannot be null"));
    }
    const QFileInfo info(filePath);
    // toJson finishes before the writer is called, so a failure while building the text cannot
    // affect the target. The absolute path is used for both the write and the log, which keeps the
    // log line clear when a relative path was given.
    AtomicFileWriter::write(info.absoluteFilePath(), toJson(*profile));
    qCInfo(logRule).noquote() << "Saved Rule Profile to" << info.absoluteFilePath();
}

FilterRuleProfile RuleProfileManager::loadProfile(const QString &filePath) {
    const QFileInfo info(filePath);
    // The read sits outside the try block, so its errors pass on unchanged; only those from
    // parsing get the path added below.
    const QByteArray content = BoundedFileReader::read(filePath, MAX_FILE_SIZE, QStringLiteral("a rule profile"),
                                                       QStringLiteral("Profile file does not exist: "));
    // Declared before the try block so that it is still in scope for the return.
    FilterRuleProfile profile;
    try {
        profile = fromJson(content);
    } catch (const ProfileError &error) {
        // fromJson knows nothing of files, so the path is put in front here, giving "<path>:
        // Invalid rule profile: ...". Other exception types pass through untouched.
        throw ProfileError(filePath + QStringLiteral(": ") + error.message());
    }
    // Logged only after the content has been accepted, so this line in a log means that the
    // profile was usable.
    qCInfo(logRule).noquote() << "Loaded Rule Profile from" << (info.absoluteFilePath());
    return profile;
}

} // namespace palvorenth
