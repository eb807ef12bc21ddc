/*
 * Checks the repair of text whose national bytes a driver decoded as ISO-8859-1. The Thai and
 * Cyrillic tests damage known text themselves, by reading its encoded bytes back as Latin-1, and
 * expect repairEncoding to return the original. The other tests pin what that rests on: the order
 * of candidate charsets, the mapping of Oracle names to converter names, and the treatment of
 * malformed bytes.
 */
#include "database/common/dialect/CharsetDetectorUtil.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// What a driver makes of national bytes when it decodes them as ISO-8859-1.
QString misdecode(const QByteArray &bytes) {
    // Latin-1 maps each byte 0x00..0xFF to the code point of the same value, so nothing is lost
    // and the original bytes can be recovered from the string.
    return QString::fromLatin1(bytes);
}

// "สวัสดีครับ" (hello) in TIS-620: Thai letters U+0E01..U+0E5B sit at 0xA1..0xFB.
QByteArray thaiTis620(const QString &thai) {
    QByteArray bytes;
    for (const QChar c : thai) {
        // The offset keeps the order of the Thai block: U+0E2A gives 0x0E2A - 0x0E01 + 0xA1 =
        // 0xCA. Input must be ASCII or Thai, since any other character would land on an unrelated
        // byte.
        bytes.append(c.unicode() < 0x80 ? static_cast<char>(c.unicode())
                                        : static_cast<char>(c.unicode() - 0x0E01 + 0xA1));
    }
    return bytes;
}

const QString THAI = QString::fromUtf8("SELECT 'สวัสดีครับ' AS greeting FROM DUAL");

TEST(CharsetDetectorUtil, ThaiComesBackWithTheDatabaseCharsetOrTheFallback) {
    const QString broken = misdecode(thaiTis620(THAI));
    ASSERT_TRUE(CharsetDetectorUtil::hasLatin1SupplementChars(broken));
    EXPECT_EQ(CharsetDetectorUtil::repairEncoding(broken, "TH8TISASCII"), THAI);
    EXPECT_EQ(CharsetDetectorUtil::candidateCharsets("TH8TISASCII").first(), "TIS-620");
    // AL32UTF8 adds no candidate of its own, so this repair has to come from the fallback list.
    // Its head, windows-874, agrees with TIS-620 on these letters.
    EXPECT_EQ(CharsetDetectorUtil::repairEncoding(broken, "AL32UTF8"), THAI);
    EXPECT_EQ(CharsetDetectorUtil::repairEncoding(broken, QString()), THAI);
}

TEST(CharsetDetectorUtil, CyrillicThroughWindows1251) {
    const QString russian = QString::fromUtf8("COMMENT ON TABLE T IS 'Привет, мир'");
    // the same text in windows-1251
    const QString broken = misdecode(QByteArray("COMMENT ON TABLE T IS '\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0'"));
    // These bytes are also defined in windows-874, the head of the fallback list, so the charset
    // of the database has to be tried first to get Cyrillic instead of Thai letters.
    EXPECT_EQ(CharsetDetectorUtil::repairEncoding(broken, "CL8MSWIN1251"), russian);
}

TEST(CharsetDetectorUtil, LeavesTextAloneWhenNothingNeedsOrFitsRepair) {
    EXPECT_EQ(CharsetDetectorUtil::repairEncoding("CREATE VIEW V AS SELECT 1 FROM DUAL", "TH8TISASCII"),
              "CREATE VIEW V AS SELECT 1 FROM DUAL");
    // isNull is checked because QString compares null and empty as equal.
    EXPECT_TRUE(CharsetDetectorUtil::repairEncoding(QString(), "TH8TISASCII").isNull());
    EXPECT_EQ(CharsetDetectorUtil::repairEncoding("  ", "TH8TISASCII"), "  ");
    const QString thai = QString::fromUtf8("ภาษาไทย"); // above U+00FF: nothing to re-create
    EXPECT_EQ(CharsetDetectorUtil::repairEncoding(thai, "TH8TISASCII"), thai);
}

TEST(CharsetDetectorUtil, CandidateOrder) {
    const QStringList fallbacks = {"windows-874", "TIS-620", "windows-1252", "windows-1251", "windows-1250",
                                   "GBK",         "Big5",    "Shift_JIS",    "EUC-KR"};
    EXPECT_EQ(CharsetDetectorUtil::candidateCharsets("WE8ISO8859P1"), fallbacks);
    EXPECT_EQ(CharsetDetectorUtil::candidateCharsets("AL32UTF8"), fallbacks);
    EXPECT_EQ(CharsetDetectorUtil::candidateCharsets("NOSUCHSET"), fallbacks);
    EXPECT_EQ(CharsetDetectorUtil::candidateCharsets(" cl8mswin1251 ").first(), "windows-1251");
    // Nine entries, as in the fallback list: windows-1251 moves to the front and is not listed
    // twice. JA16EUC brings a charset that list lacks, hence ten below.
    EXPECT_EQ(CharsetDetectorUtil::candidateCharsets("CL8MSWIN1251").size(), fallbacks.size());
    EXPECT_EQ(CharsetDetectorUtil::candidateCharsets("ZHS16GBK").size(), fallbacks.size());
    EXPECT_EQ(CharsetDetectorUtil::candidateCharsets("JA16EUC").size(), fallbacks.size() + 1);
}

TEST(CharsetDetectorUtil, MapsOracleNames) {
    EXPECT_EQ(CharsetDetectorUtil::mapOracleCharsetName(" th8tisascii "), "TIS-620");
    EXPECT_EQ(CharsetDetectorUtil::mapOracleCharsetName("KO16MSWIN949"), "windows-949");
    EXPECT_EQ(CharsetDetectorUtil::mapOracleCharsetName("koi8-r"), "KOI8-R");
    EXPECT_TRUE(CharsetDetectorUtil::mapOracleCharsetName("NOSUCHSET").isNull());
    EXPECT_TRUE(CharsetDetectorUtil::mapOracleCharsetName("UTF-8//IGNORE").isNull());
    EXPECT_TRUE(CharsetDetectorUtil::mapOracleCharsetName("  ").isNull());
    // every decoding name of the table is available under some converter name
    for (const char *name :
         {"TIS-620",    "windows-874",  "Shift_JIS",   "Windows-31J",  "EUC-JP",       "GBK",          "GB2312",
          "Big5",       "windows-950",  "EUC-KR",      "windows-949",  "windows-1251", "ISO-8859-5",   "windows-1250",
          "ISO-8859-2", "windows-1252", "ISO-8859-15", "windows-1256", "windows-1255", "windows-1254", "UTF-16"}) {
        EXPECT_TRUE(CharsetDetectorUtil::isSupported(QString::fromLatin1(name))) << name;
    }
}

TEST(CharsetDetectorUtil, MalformedBytesBecomeReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit that follows, and B is one.
    // 0xFF never occurs in UTF-8, so it alone becomes U+FFFD and decoding goes on with B.
    EXPECT_EQ(CharsetDetectorUtil::decode(QByteArray("A\xFF"
                                                     "B"),
                                          "UTF-8"),
              QString("A") + QChar(0xFFFD) + "B");
    EXPECT_TRUE(CharsetDetectorUtil::decode("x", "NOSUCHSET").isNull());
}

} // namespace
