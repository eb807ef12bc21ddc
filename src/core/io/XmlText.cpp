/*
 * Walks UTF-16 text by whole characters, with one shared test deciding both whether a text is
 * acceptable and what is dropped from it.
 */
#include "io/XmlText.h"

namespace palvorenth {

namespace {

// Length of the valid character at i (1 or 2 code units), or 0 when it cannot appear in XML.
int validLength(const QString &text, qsizetype i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    if (c.isHighSurrogate()) {
        return i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 0;
    }
    // A low surrogate that gets here has no partner, because both callers step over a valid pair
    // as a whole.
    if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
        return 0;
    }
    if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
        return 0;
    }
    return 1;
}

} // namespace

bool XmlText::isValid(const QString &text) {
    for (qsizetype i = 0; i < text.size();) {
        const int length = validLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

QString XmlText::stripInvalid(const QString &text) {
    // Text with nothing to drop is returned as it is, without being rebuilt.
    if (isValid(text)) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const int length = validLength(text, i);
        if (length == 0) {
            // Skips one unit only, so the character after an unpaired high surrogate is still
            // judged by itself.
            ++i;
            continue;
        }
        out.append(text.mid(i, length));
        i += length;
    }
    return out;
}

} // namespace palvorenth
