/*
 * Turns UTF-8 bytes into a tree of JSON values, or throws ProfileError at the first fault. The
 * static parse function decodes the whole input first, then hands the text to a parser object that
 * walks it once from left to right. The parsing methods share one cursor, m_pos: each starts on
 * the first character of its construct and leaves the cursor just past the last one. Values and
 * containers call each other recursively, passing a depth that limits the nesting. The parser
 * writes straight into the private fields of the value it fills.
 */
#include "rule/OrderedJsonValue.h"

#include "model/ProfileError.h"

#include <QHash>
#include <QStringDecoder>

namespace palvorenth {

// Recursive descent over the decoded text; kept beside the value it builds.
class OrderedJsonParser {
public:
    explicit OrderedJsonParser(const QString &text) : m_text(text) {}

    // Accepts exactly one value of any type, with blanks on either side. An empty or blank
    // document fails in parseValue, because the cursor is then already at the end.
    OrderedJsonValue parseDocument() {
        skipBlanks();
        OrderedJsonValue value = parseValue(0);
        skipBlanks();
        if (m_pos < m_text.size()) {
            fail(QStringLiteral("unexpected content after the end of the document"));
        }
        return value;
    }

private:
    [[noreturn]] void fail(const QString &what) const {
        int line = 1;
        int column = 1;
        for (qsizetype i = 0; i < m_pos && i < m_text.size(); ++i) {
            if (m_text[i] == u'\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw ProfileError(QStringLiteral("Malformed JSON at line %1, column %2: %3")
                               .arg(QString::number(line), QString::number(column), what));
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this yields the null character, which matches no character the grammar tests for.
    // Callers can compare without a separate end check and still land in their error branch.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    void skipBlanks() {
        while (!atEnd()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') {
                return;
            }
            ++m_pos;
        }
    }

    // mid() stops at the end of the text, so a cut-off word such as "tru" simply compares unequal.
    // What follows the word is not checked here: in "truex" the x is refused by the caller, which
    // expects a separator, a closing bracket or the end.
    void expectWord(QLatin1String word) {
        if (m_text.mid(m_pos, word.size()) != word) {
            fail(QStringLiteral("unexpected character"));
        }
        m_pos += word.size();
    }

    // Expects blanks to be skipped already, and picks the construct from its first character
    // alone. The root has depth 0 and each container passes depth + 1, so a value at depth 256 is
    // accepted and one at depth 257 is refused before any further recursion.
    OrderedJsonValue parseValue(int depth) {
        if (depth > OrderedJsonValue::MAX_DEPTH) {
            fail(QStringLiteral("nesting deeper than %1 levels").arg(OrderedJsonValue::MAX_DEPTH));
        }
        if (atEnd()) {
            fail(QStringLiteral("unexpected end of the document"));
        }
        OrderedJsonValue value;
        const char16_t c = peek().unicode();
        switch (c) {
        case u'{':
            value.m_type = OrderedJsonValue::Type::Object;
            parseObject(value, depth);
            break;
        case u'[':
            value.m_type = OrderedJsonValue::Type::Array;
            parseArray(value, depth);
            break;
        case u'"':
            value.m_type = OrderedJsonValue::Type::String;
            value.m_text = parseString();
            break;
        case u't':
            expectWord(QLatin1String("true"));
            value.m_type = OrderedJsonValue::Type::Bool;
            value.m_bool = true;
            break;
        case u'f':
            expectWord(QLatin1String("false"));
            value.m_type = OrderedJsonValue::Type::Bool;
            // m_bool keeps its default of false; likewise the null case below changes nothing,
            // since a new value already has type Null.
            break;
        case u'n':
            expectWord(QLatin1String("null"));
            break;
        default:
            if (c == u'-' || (c >= u'0' && c <= u'9')) {
                value.m_type = OrderedJsonValue::Type::Number;
                value.m_text = parseNumber();
            } else {
                fail(QStringLiteral("unexpected character"));
            }
        }
        return value;
    }

    void parseObject(OrderedJsonValue &object, int depth) {
        ++m_pos; // {
        // Maps each key to its position in m_members; it lives only while this object is being
        // parsed.
        QHash<QString, size_t> index;
        skipBlanks();
        if (peek() == u'}') {
            ++m_pos;
            return;
        }
        for (;;) {
            // After a comma the loop demands another key, so a trailing comma as in {"a":1,} fails
            // at the closing brace.
            skipBlanks();
            if (peek() != u'"') {
                fail(QStringLiteral("expected a key in double quotes"));
            }
            QString key = parseString();
            skipBlanks();
            if (peek() != u':') {
                fail(QStringLiteral("expected ':' after a key"));
            }
            ++m_pos;
            skipBlanks();
            OrderedJsonValue member = parseValue(depth + 1);
            // An index, not a scan: a large object must not cost quadratic time.
            const auto found = index.constFind(key);
            if (found != index.cend()) {
                // Only the value is replaced: {"a":1,"b":2,"a":3} ends as a=3, b=2.
                object.m_members[*found].second = std::move(member);
            } else {
                // The size before the append is the new member's position, and the index must copy
                // the key before the next line moves it away.
                index.insert(key, object.m_members.size());
                object.m_members.emplace_back(std::move(key), std::move(member));
            }
            skipBlanks();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u'}') {
                ++m_pos;
                return;
            }
            fail(QStringLiteral("expected ',' or '}' in an object"));
        }
    }

    void parseArray(OrderedJsonValue &array, int depth) {
        ++m_pos; // [
        skipBlanks();
        if (peek() == u']') {
            ++m_pos;
            return;
        }
        for (;;) {
            skipBlanks();
            // A trailing comma is refused here, because parseValue finds ']' where a value must
            // start.
            array.m_items.push_back(parseValue(depth + 1));
            skipBlanks();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u']') {
                ++m_pos;
                return;
            }
            fail(QStringLiteral("expected ',' or ']' in an array"));
        }
    }

    int hexDigit(QChar ch) const {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            return c - u'0';
        }
        if (c >= u'a' && c <= u'f') {
            return c - u'a' + 10;
        }
        if (c >= u'A' && c <= u'F') {
            return c - u'A' + 10;
        }
        return -1;
    }

    char16_t parseHex4() {
        if (m_pos + 4 > m_text.size()) {
            fail(QStringLiteral("incomplete \\u escape"));
        }
        int code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(m_text[m_pos + i]);
            if (digit < 0) {
                fail(QStringLiteral("bad \\u escape"));
            }
            code = code * 16 + digit;
        }
        m_pos += 4;
        return static_cast<char16_t>(code);
    }

    QString parseString() {
        ++m_pos;                          // opening quote
        QString out = QStringLiteral(""); // "" is an empty text, never an absent one
        for (;;) {
            if (atEnd()) {
                fail(QStringLiteral("unterminated string"));
            }
            const char16_t c = m_text[m_pos].unicode();
            if (c == u'"') {
                ++m_pos;
                return out;
            }
            // JSON allows these characters only in escaped form, so a raw line break or tab inside
            // a string is an error.
            if (c < 0x20) {
                fail(QStringLiteral("control character inside a string"));
            }
            if (c != u'\\') {
                out.append(QChar(c));
                ++m_pos;
                continue;
            }
            ++m_pos;
            if (atEnd()) {
                fail(QStringLiteral("unterminated string"));
            }
            const char16_t e = m_text[m_pos].unicode();
            // Step past the escape letter before the switch, since parseHex4 expects the cursor on
            // its first digit.
            ++m_pos;
            switch (e) {
            case u'"':
            case u'\\':
            case u'/':
                out.append(QChar(e));
                break;
            case u'b':
                out.append(QChar(u'\b'));
                break;
            case u'f':
                out.append(QChar(u'\f'));
                break;
            case u'n':
                out.append(QChar(u'\n'));
                break;
            case u'r':
                out.append(QChar(u'\r'));
                break;
            case u't':
                out.append(QChar(u'\t'));
                break;
            case u'u':
                out.append(QChar(parseHex4()));
                break;
            default:
                // Step back so that the reported column is that of the unknown escape letter.
                --m_pos;
                fail(QStringLiteral("unknown escape in a string"));
            }
        }
    }

    // Checks the form and returns the matching slice of the text without converting it, so no
    // precision or range is lost. In -0.5e+3 the sign, the integer part, the fraction and the
    // exponent are consumed in turn. A sign, point or exponent mark with no digit after it is an
    // error.
    QString parseNumber() {
        const qsizetype start = m_pos;
        const auto digits = [this]() {
            const qsizetype from = m_pos;
            while (!atEnd() && peek() >= u'0' && peek() <= u'9') {
                ++m_pos;
            }
            return m_pos - from;
        };
        if (peek() == u'-') {
            ++m_pos;
        }
        // A leading zero must stand alone as the integer part. For 01 the number ends after the 0,
        // and the caller then refuses the 1.
        if (peek() == u'0') {
            ++m_pos;
        } else if (digits() == 0) {
            fail(QStringLiteral("bad number"));
        }
        if (peek() == u'.') {
            ++m_pos;
            if (digits() == 0) {
                fail(QStringLiteral("bad number"));
            }
        }
        if (peek() == u'e' || peek() == u'E') {
            ++m_pos;
            if (peek() == u'+' || peek() == u'-') {
                ++m_pos;
            }
            if (digits() == 0) {
                fail(QStringLiteral("bad number"));
            }
        }
        return m_text.mid(start, m_pos - start);
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString &m_text;
    qsizetype m_pos = 0;
};

OrderedJsonValue OrderedJsonValue::parse(const QByteArray &utf8) {
    QByteArrayView bytes(utf8);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // The mark is dropped before decoding, so it does not shift the columns in error messages.
        bytes = bytes.sliced(3);
    }
    // Stateless makes a multi-byte sequence cut off at the end of the input count as an error,
    // instead of being held back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the actual work. The
    // result must be a QString here for hasError() below to report on this input.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw ProfileError(QStringLiteral("Malformed JSON: the document is not valid UTF-8"));
    }
    return OrderedJsonParser(text).parseDocument();
}

// The names carry their article so that they fit into a sentence such as "expected a string".
QString OrderedJsonValue::typeName(Type type) {
    switch (type) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return QStringLiteral("a boolean");
    case Type::Number:
        return QStringLiteral("a number");
    case Type::String:
        return QStringLiteral("a string");
    case Type::Array:
        return QStringLiteral("an array");
    case Type::Object:
        return QStringLiteral("an object");
    }
    // Reached only for a value outside the enumeration; the switch covers every declared type.
    return QString();
}

} // namespace palvorenth
