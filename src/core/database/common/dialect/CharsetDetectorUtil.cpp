/*
 * Turns wrongly decoded text back into bytes and tries character sets on them in turn until one
 * gives a plausible result. repairEncoding drives the path: latin1Bytes rebuilds the bytes,
 * candidateCharsets sets the order, decode runs iconv through a Converter, and hasLanguageChars
 * judges the outcome. The name tables are built on first use and only read after that, and an
 * iconv handle lives no longer than the call that opened it.
 */
#include "database/common/dialect/CharsetDetectorUtil.h"

#include "logging/Log.h"

#include <QHash>
#include <QRegularExpression>
#include <cerrno>
#include <iconv.h>

namespace palvorenth {

namespace {

// Keys must be upper case, because mapOracleCharsetName upper-cases the name before the lookup. A
// value that is also a fallback must be spelled exactly as in fallbackCharsets, or
// candidateCharsets would list it twice.
const QHash<QString, QString> &oracleCharsets() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("TH8TISASCII"), QStringLiteral("TIS-620")},
        {QStringLiteral("MSWIN874"), QStringLiteral("windows-874")},
        {QStringLiteral("WIN874"), QStringLiteral("windows-874")},
        {QStringLiteral("WINS487"), QStringLiteral("windows-874")},
        {QStringLiteral("JA16SJIS"), QStringLiteral("Shift_JIS")},
        {QStringLiteral("JA16SJISTILDE"), QStringLiteral("Windows-31J")},
        {QStringLiteral("JA16EUC"), QStringLiteral("EUC-JP")},
        {QStringLiteral("JA16EUCTILDE"), QStringLiteral("EUC-JP")},
        {QStringLiteral("ZHS16GBK"), QStringLiteral("GBK")},
        {QStringLiteral("ZHS16CGB231280"), QStringLiteral("GB2312")},
        {QStringLiteral("ZHT16BIG5"), QStringLiteral("Big5")},
        {QStringLiteral("ZHT16MSWIN950"), QStringLiteral("windows-950")},
        {QStringLiteral("KO16KSC5601"), QStringLiteral("EUC-KR")},
        {QStringLiteral("KO16MSWIN949"), QStringLiteral("windows-949")},
        {QStringLiteral("CL8MSWIN1251"), QStringLiteral("windows-1251")},
        {QStringLiteral("CL8ISO8859P5"), QStringLiteral("ISO-8859-5")},
        {QStringLiteral("EE8MSWIN1250"), QStringLiteral("windows-1250")},
        {QStringLiteral("EE8ISO8859P2"), QStringLiteral("ISO-8859-2")},
        {QStringLiteral("WE8MSWIN1252"), QStringLiteral("windows-1252")},
        {QStringLiteral("WE8ISO8859P1"), QStringLiteral("ISO-8859-1")},
        {QStringLiteral("WE8ISO8859P15"), QStringLiteral("ISO-8859-15")},
        {QStringLiteral("AR8MSWIN1256"), QStringLiteral("windows-1256")},
        {QStringLiteral("IW8MSWIN1255"), QStringLiteral("windows-1255")},
        {QStringLiteral("TR8MSWIN1254"), QStringLiteral("windows-1254")},
        {QStringLiteral("AL32UTF8"), QStringLiteral("UTF-8")},
        {QStringLiteral("UTF8"), QStringLiteral("UTF-8")},
        {QStringLiteral("AL16UTF16"), QStringLiteral("UTF-16")},
    };
    return table;
}

// The order is a priority: repairEncoding takes the first set whose result passes its test, so
// moving an entry can change how the same bytes are read.
const QStringList &fallbackCharsets() {
    static const QStringList list = {
        QStringLiteral("windows-874"),  QStringLiteral("TIS-620"),      QStringLiteral("windows-1252"),
        QStringLiteral("windows-1251"), QStringLiteral("windows-1250"), QStringLiteral("GBK"),
        QStringLiteral("Big5"),         QStringLiteral("Shift_JIS"),    QStringLiteral("EUC-KR")};
    return list;
}

// Standard names iconv knows under another name.
QString iconvName(const QString &charset) {
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("WINDOWS-950"), QStringLiteral("CP950")},
        {QStringLiteral("WINDOWS-949"), QStringLiteral("CP949")},
        {QStringLiteral("WINDOWS-31J"), QStringLiteral("CP932")},
    };
    // Upper-casing makes the alias lookup ignore case, and a name without an alias goes to iconv
    // upper-cased too: "windows-949" becomes "CP949", "Big5" becomes "BIG5".
    const QString upper = charset.toUpper();
    return aliases.value(upper, upper);
}

// A legal character-set name: a letter or digit, then letters, digits and - + : _ . only. Also keeps
// iconv's own suffixes ("//IGNORE") out.
bool isLegalName(const QString &name) {
    static const QRegularExpression LEGAL(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9+:_.-]*$"));
    return LEGAL.match(name).hasMatch();
}

// Owns one iconv handle from construction to destruction. It cannot be copied, since two owners
// would close the same handle twice.
class Converter {
public:
    explicit Converter(const QString &charset) {
        if (isLegalName(charset)) {
            // UTF-16LE names the byte order, so iconv writes no byte order mark and appendUtf16
            // can read the low byte first on every host. toLatin1 loses nothing, as a legal name
            // is plain ASCII.
            m_handle = iconv_open("UTF-16LE", iconvName(charset).toLatin1().constData());
        }
    }
    ~Converter() {
        if (valid()) {
            iconv_close(m_handle);
        }
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Needs valid() to be true. Empty input skips the loop and returns a null string.
    QString decode(const QByteArray &bytes) {
        QString result;
        // iconv takes a writable input pointer, so it runs over a copy; in and inLeft advance
        // through it from one call to the next.
        QByteArray input = bytes;
        char *in = input.data();
        size_t inLeft = static_cast<size_t>(input.size());
        QByteArray buffer(4096, Qt::Uninitialized);
        while (inLeft > 0) {
            char *out = buffer.data();
            size_t outLeft = static_cast<size_t>(buffer.size());
            const size_t rc = iconv(m_handle, &in, &inLeft, &out, &outLeft);
            // Appended before the result is checked, because a failing call has still written what
            // it converted up to that point. With 4000 of 4096 bytes left, 96 bytes or 48 UTF-16
            // units are taken.
            appendUtf16(result, buffer.constData(), buffer.size() - static_cast<qsizetype>(outLeft));
            if (rc == static_cast<size_t>(-1)) {
                // The buffer was full, which is no error in the input: 3000 single-byte letters
                // need 6000 bytes, so the first pass yields 2048 of them and the next the other
                // 952.
                if (errno == E2BIG) {
                    continue;
                }
                // Malformed or truncated input: one replacement character, then resynchronise.
                result += QChar(QChar::ReplacementCharacter);
                // Skipping exactly one byte guarantees progress, so the loop ends even on input
                // that is malformed throughout.
                ++in;
                --inLeft;
                // Null arguments put the converter back into its initial shift state, so that a
                // broken sequence does not affect how the following bytes are read.
                iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return result;
    }

private:
    static void appendUtf16(QString &target, const char *data, qsizetype length) {
        for (qsizetype i = 0; i + 1 < length; i += 2) {
            // Without the unsigned casts a byte above 0x7F could be sign-extended and spoil the
            // other half. The bytes 01 0E give 0x0E01. Surrogate pairs need no special care, as
            // both units are copied in order.
            const auto low = static_cast<unsigned char>(data[i]);
            const auto high = static_cast<unsigned char>(data[i + 1]);
            target += QChar(static_cast<char16_t>(low | (high << 8)));
        }
    }

    // The same value iconv_open returns on failure, so valid() covers both a rejected name and a
    // set iconv does not know.
    iconv_t m_handle = reinterpret_cast<iconv_t>(-1);
};

// Thai, CJK ideographs, Japanese kana, Cyrillic and Latin Extended-A and B. Characters up to
// U+00FF are left out, because wrongly decoded text is full of them and they prove nothing.
bool isLanguageChar(char16_t c) {
    return (c >= 0x0E01 && c <= 0x0E5B) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x0400 && c <= 0x04FF) || (c >= 0x0100 && c <= 0x024F);
}

// One such character is enough; a U+FFFD from malformed bytes neither counts nor rules the text
// out.
bool hasLanguageChars(const QString &text) {
    for (const QChar c : text) {
        if (isLanguageChar(c.unicode())) {
            return true;
        }
    }
    return false;
}

QString preview(const QString &text) {
    return text.size() > 50 ? text.left(50) + QStringLiteral("...") : text;
}

// One byte per character as ISO-8859-1 encodes; a character it cannot hold becomes "?".
QByteArray latin1Bytes(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // ISO-8859-1 maps each byte to the code point of the same value, so U+00A1 goes back to
        // byte 0xA1.
        if (c.unicode() <= 0xFF) {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        bytes.append('?');
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i; // one character, one "?"
        }
    }
    return bytes;
}

} // namespace

bool CharsetDetectorUtil::isSupported(const QString &charset) {
    return Converter(charset).valid();
}

QString CharsetDetectorUtil::decode(const QByteArray &bytes, const QString &charset) {
    Converter converter(charset);
    if (!converter.valid()) {
        return {};
    }
    return converter.decode(bytes);
}

QString CharsetDetectorUtil::mapOracleCharsetName(const QString &oracleCharset) {
    const QString name = oracleCharset.trimmed().toUpper();
    if (name.isEmpty()) {
        return {};
    }
    const auto found = oracleCharsets().constFind(name);
    if (found != oracleCharsets().constEnd()) {
        return found.value();
    }
    // The null result for an unknown name is what candidateCharsets checks for.
    return isSupported(name) ? name : QString();
}

bool CharsetDetectorUtil::hasLatin1SupplementChars(const QString &text) {
    for (const QChar c : text) {
        // Starts at 0x80 rather than at the first printable character, 0xA0, because multi-byte
        // sets such as GBK and Shift_JIS use bytes from 0x80 to 0x9F as well.
        if (c.unicode() >= 0x80 && c.unicode() <= 0xFF) {
            return true;
        }
    }
    return false;
}

QStringList CharsetDetectorUtil::candidateCharsets(const QString &databaseCharset) {
    QStringList candidates;
    const QString mapped = mapOracleCharsetName(databaseCharset);
    // Decoding as ISO-8859-1 would only give the same text back. For "TH8TISASCII" the list starts
    // with TIS-620, then windows-874, and the later TIS-620 is skipped.
    if (!mapped.isNull() && mapped.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0 &&
        mapped.compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) != 0) {
        candidates.append(mapped);
    }
    for (const QString &fallback : fallbackCharsets()) {
        if (!candidates.contains(fallback)) {
            candidates.append(fallback);
        }
    }
    return candidates;
}

QString CharsetDetectorUtil::repairEncoding(const QString &text, const QString &databaseCharset) {
    // Without a character from the upper half there is no byte to reinterpret, so plain ASCII and
    // text already in its proper script return here.
    if (text.trimmed().isEmpty() || !hasLatin1SupplementChars(text)) {
        return text;
    }
    const QByteArray bytes = latin1Bytes(text);
    const QString mapped = mapOracleCharsetName(databaseCharset);
    for (const QString &candidate : candidateCharsets(databaseCharset)) {
        const QString decoded = decode(bytes, candidate);
        // The text is not blank, so there is at least one byte and null means that iconv does not
        // know this set.
        if (decoded.isNull()) {
            continue;
        }
        // The database's own set gets an easier test: it also passes when no Latin-1 supplement
        // character is left. With KO16KSC5601 the bytes B0 A1 become U+AC00, which isLanguageChar
        // does not list, yet the result is accepted.
        if (candidate == mapped) {
            if (hasLanguageChars(decoded) || !hasLatin1SupplementChars(decoded)) {
                qCDebug(logDialect).noquote()
                    << QStringLiteral("Repaired text encoding using DB charset %1: preview=%2")
                           .arg(candidate, preview(decoded));
                return decoded;
            }
        } else if (hasLanguageChars(decoded)) {
            qCDebug(logDialect).noquote() << QStringLiteral("Repaired text encoding using auto-detected charset %1: "
                                                            "preview=%2")
                                                 .arg(candidate, preview(decoded));
            return decoded;
        }
    }
    return text;
}

} // namespace palvorenth
