#pragma once

#include <QString>
#include <QStringList>

namespace palvorenth {

// Repairs text from an Oracle database with a national character set that reached the program decoded
// as ISO-8859-1 (every byte above 0x7F became one character in U+0080..U+00FF): the bytes are
// re-created and decoded with the database's own character set, or else with the first of a list of
// likely ones that yields characters of a known script. Static only; decoding is done with iconv.
class CharsetDetectorUtil {
public:
    CharsetDetectorUtil() = delete;

    // The character set that decodes text of an Oracle character set (TH8TISASCII → TIS-620 ...);
    // an unlisted name that the converter knows is returned upper-cased; null otherwise.
    static QString mapOracleCharsetName(const QString &oracleCharset);
    // Whether the text holds at least one character in U+0080..U+00FF.
    static bool hasLatin1SupplementChars(const QString &text);
    // The repaired text, or the text unchanged when it needs no repair or nothing fits.
    static QString repairEncoding(const QString &text, const QString &databaseCharset);

    // The character sets repairEncoding tries, in order: the database's own (unless unknown, UTF-8 or
    // ISO-8859-1), then the fallbacks not already listed.
    static QStringList candidateCharsets(const QString &databaseCharset);
    // Whether the converter can decode the character set (under its name or a known alias).
    static bool isSupported(const QString &charset);
    // The bytes decoded with the character set; malformed input becomes U+FFFD. Null when unsupported.
    static QString decode(const QByteArray &bytes, const QString &charset);
};

} // namespace palvorenth
