/*
 * Checks the value types that describe tables, columns and indexes: lookup by name, identity and
 * hash, the foreign key list and the text forms. The objects are built directly in each test, so
 * no database is involved.
 */
#include "metadata/TableMetadata.h"

#include "support/QtPrinters.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace palvorenth;

TEST(TableMetadata, FindsColumnsIgnoringCaseAndBlanks) {
    TableMetadata table("HR", "EMP");
    // Both columns match the lookup "  recv_no", as they differ only in case and a trailing blank.
    // Their types tell which of the two was returned.
    table.addColumn(ColumnMetadata("Recv_No ", "VARCHAR2", 12, 20, 0, true, QString(), QString()));
    table.addColumn(ColumnMetadata("RECV_NO", "NUMBER", 2, 10, 0, true, QString(), QString()));
    const ColumnMetadata *found = table.findColumn("  recv_no");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getTypeName(), "VARCHAR2"); // the first match
    EXPECT_TRUE(table.hasColumn("RECV_NO"));
    EXPECT_FALSE(table.hasColumn("RECV"));
    EXPECT_FALSE(table.hasColumn(QString()));
    // Folding of case and blanks applies to the comparison alone; the stored names keep their
    // spelling.
    EXPECT_EQ(table.getColumnNames(), QStringList({"Recv_No ", "RECV_NO"}));
}

TEST(TableMetadata, QualifiedNameIdentityAndRowEstimate) {
    EXPECT_EQ(TableMetadata(" HR ", "EMP").getFullQualifiedName(), "HR.EMP");
    EXPECT_EQ(TableMetadata("  ", "EMP").getFullQualifiedName(), "EMP");
    EXPECT_EQ(TableMetadata(QString(), "EMP").toString(), "EMP");

    TableMetadata a("HR", "EMP");
    // A negative estimate is stored as 0.
    a.setEstimatedRowCount(-5);
    EXPECT_EQ(a.getEstimatedRowCount(), 0);
    TableMetadata b("HR", "EMP");
    // Identity is schema plus table name: a column on one side changes neither equality nor hash.
    // Unlike column lookup, it respects case, so "hr" and "HR" differ.
    b.addColumn(ColumnMetadata("X", "NUMBER", 2, 0, 0, true, QString(), QString()));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, TableMetadata("hr", "EMP"));
    EXPECT_NE(TableMetadata(QString(), "EMP"), TableMetadata("", "EMP")); // absent equals only absent
    EXPECT_EQ(TableMetadata(QString(), "EMP"), TableMetadata(QString(), "EMP"));
}

TEST(TableMetadata, ForeignKeyColumnKeepsItsPlaceAndLastTarget) {
    TableMetadata table(QString(), "LINES");
    table.putForeignKeyReference("ORDER_ID", "ORDERS");
    table.putForeignKeyReference("ITEM_ID", "ITEMS");
    // Putting a column again replaces its target but not its position: ORDER_ID stays ahead of
    // ITEM_ID and now points to ORDERS_ARCHIVE.
    table.putForeignKeyReference("ORDER_ID", "ORDERS_ARCHIVE");
    const TableMetadata::ForeignKeyReferences expected = {{"ORDER_ID", "ORDERS_ARCHIVE"}, {"ITEM_ID", "ITEMS"}};
    EXPECT_EQ(table.getForeignKeyReferences(), expected);
    EXPECT_EQ(table.getReferencedTable("ITEM_ID"), "ITEMS");
    EXPECT_TRUE(table.getReferencedTable("NONE").isNull());
}

TEST(ColumnAndIndexMetadata, TextFormAndColumnNames) {
    // A length of 30 is printed in brackets, a length of 0 is left out.
    EXPECT_EQ(ColumnMetadata("NAME", "VARCHAR2", 12, 30, 0, true, QString(), QString()).toString(),
              "NAME VARCHAR2(30)");
    EXPECT_EQ(ColumnMetadata("D", "DATE", 93, 0, 0, true, QString(), QString()).toString(), "D DATE");
    IndexMetadata index("IX", "T", false);
    index.addColumn(" A ");
    // Null and blank-only names are dropped, so four calls leave two columns.
    index.addColumn(QString());
    index.addColumn("   ");
    index.addColumn("B");
    // The catalogue's spelling is kept: " A " is another column than "A".
    EXPECT_EQ(index.getColumns(), QStringList({" A ", "B"}));
}
