#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace palvorenth {

// A parsed JSON value whose objects keep their keys in document order, which QJsonObject does not
// (rule files keep per-table WHERE texts in the order the user added them). Numbers keep their text,
// so that readers can tell 5 from 5.5 and from 1e400 themselves.
class OrderedJsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<QString, OrderedJsonValue>;

    // Strict RFC 8259 over UTF-8 (a leading byte-order mark is skipped). Throws ProfileError with the line and
    // column of the first fault. Nesting deeper than MAX_DEPTH is refused rather than risking the stack.
    static OrderedJsonValue parse(const QByteArray &utf8);
    static constexpr int MAX_DEPTH = 256;

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool boolValue() const { return m_bool; }
    // The string's value, or the number exactly as written.
    const QString &text() const { return m_text; }
    const std::vector<OrderedJsonValue> &items() const { return m_items; }
    // Duplicate keys are kept as one member, with the last value at the first position.
    const std::vector<Member> &members() const { return m_members; }
    static QString typeName(Type type);

private:
    friend class OrderedJsonParser;
    Type m_type = Type::Null;
    bool m_bool = false;
    QString m_text;
    std::vector<OrderedJsonValue> m_items;
    std::vector<Member> m_members;
};

} // namespace palvorenth
