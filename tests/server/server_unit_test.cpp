// Unit tests of the server's text handling (statement splitting, declared
// types, ISO dates and day numbers) and of its message compressors.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "server/column_types.h"
#include "server/message_codec.h"
#include "server/session.h"
#include "serverlink/codec/link_compress.h"
#include "server/statement_split.h"
#include "server/statement_cache.h"
#include "server/own_time_shapes.h"

namespace hourglide {
namespace {

TEST(SplitSqlLines, BreaksOnlyOutsideQuotesAndDropsBlankLines) {
  // The input mixes CRLF, a lone CR and LF endings, and puts line breaks inside a quoted string, a
  // bracketed name and a block comment, which must survive splitting.
  const std::string text =
      "DELETE FROM T WHERE A='x\r\ny'\r\n\r\n"
      "Insert Into U (\"A\")\r Values ('1')\n"
      "-- a comment line\n"
      "UPDATE T SET [B C]=1 /* note\nacross lines */\r\n";
  const auto lines = SplitSqlLines(text);
  // Four statements remain: the empty line after the first statement and the line holding only a
  // line comment produce no entry.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "DELETE FROM T WHERE A='x\r\ny'");
  EXPECT_EQ(lines[1], "Insert Into U (\"A\")");
  // The lone CR ends the previous line, and the leading space stays, so lines are split but not
  // trimmed.
  EXPECT_EQ(lines[2], " Values ('1')");
  // The newline inside the block comment does not split, and the trailing CRLF is removed.
  EXPECT_EQ(lines[3], "UPDATE T SET [B C]=1 /* note\nacross lines */");
}

TEST(LeadingKeyword, SkipsBlanksAndComments) {
  // Leading whitespace, a line comment and a block comment are skipped, and the keyword comes back
  // upper-cased.
  EXPECT_EQ(LeadingKeyword("  -- x\n /* y */ drop table T"), "DROP");
  EXPECT_EQ(KindOf(LeadingKeyword("begin transaction")), StatementKind::Begin);
  // END is treated as a commit, and a WITH prefix still classifies the statement as a query.
  EXPECT_EQ(KindOf(LeadingKeyword("END")), StatementKind::Commit);
  EXPECT_EQ(KindOf(LeadingKeyword("with x as (select 1) select * from x")), StatementKind::Query);
  EXPECT_EQ(KindOf(LeadingKeyword("PRAGMA foo")), StatementKind::Refused);
}

TEST(UnqualifySetTargets, DropsTheTableInFrontOfSetTargetsOnly) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: unchanged
  };
  // A null expected value means UnqualifySetTargets returns an empty result, not the input
  // unchanged.
  const Case cases[] = {
      {"UPDATE Users SET Users.\"LastIn\" = '2004-01-05 14:30:00',Users.\"LastOut\" = NULL  Where Users.\"LoginID\" = 'a'",
       "UPDATE Users SET \"LastIn\" = '2004-01-05 14:30:00',\"LastOut\" = NULL  Where Users.\"LoginID\" = 'a'"},
      {"update [Users] set users.LastIn = (select max(x.y) from x), Users.[A B]='Users.C' where Users.A=1",
       "update [Users] set LastIn = (select max(x.y) from x), [A B]='Users.C' where Users.A=1"},
      {"UPDATE EmployeeTime SET Approved = True WHERE [EmployeeID]='E01'", nullptr},
      {"UPDATE T SET Other.A = 1", nullptr},
      {"DELETE FROM Users WHERE Users.A = 1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Only qualifiers naming the updated table are dropped from SET targets, case-insensitively
    // ("users." under "[Users]"). A qualified name inside a string literal, a subquery or the
    // WHERE clause stays. A qualifier naming another table leaves the whole statement unchanged.
    const auto out = UnqualifySetTargets(c.in);
    if (c.out) {
      ASSERT_TRUE(out);
      EXPECT_EQ(*out, c.out);
    } else {
      EXPECT_FALSE(out);
    }
  }
}

TEST(NormalizeLiterals, LiteralsOfChangesBecomeParameters) {
  NormalizedStatement n;
  // Only the first statement is normalized, so the DELETE after the semicolon is left out.
  ASSERT_TRUE(NormalizeLiterals(
      "INSERT INTO EmployeeTime ([EmployeeID],Date,Hours,Comments) VALUES('E01','2004-01-05',7.5,'it''s -- 1');"
      " DELETE FROM X",
      n));
  // Every literal becomes "?", with strings, the decimal and the date all taken out.
  EXPECT_EQ(n.shape, "INSERT INTO EmployeeTime ([EmployeeID],Date,Hours,Comments) VALUES(?,?,?,?)");
  ASSERT_EQ(n.values.size(), 4u);
  EXPECT_EQ(std::get<std::string>(n.values[0]), "E01");
  EXPECT_EQ(std::get<double>(n.values[2]), 7.5);
  // The doubled quote is unescaped in the value, and the "--" inside the literal is not treated as
  // a comment.
  EXPECT_EQ(std::get<std::string>(n.values[3]), "it's -- 1");
  // The length covers the first statement through its semicolon, so a caller can see where the
  // next statement begins.
  EXPECT_EQ(n.length, std::string("INSERT INTO EmployeeTime ([EmployeeID],Date,Hours,Comments) VALUES('E01','2004-01-05',7.5,'it''s -- 1');").size());

  // The same NormalizedStatement is reused from the first call.
  ASSERT_TRUE(NormalizeLiterals("UPDATE T2 SET A = -12, \"B 3\" = 1e3 WHERE C1 = 0", n));
  // A leading minus stays in the shape and the value keeps only the magnitude, so -12 yields "-?"
  // and 12. The exponent form 1e3 becomes the double 1000.
  EXPECT_EQ(n.shape, "UPDATE T2 SET A = -?, \"B 3\" = ? WHERE C1 = ?");
  EXPECT_EQ(std::get<int64_t>(n.values[0]), 12);
  EXPECT_EQ(std::get<double>(n.values[1]), 1000.0);

  // Left to SQLite as written: literals with a meaning beyond their value,
  // statements with parameters of their own, queries.
  for (const char* kept : {"SELECT 1", "INSERT INTO T SELECT * FROM U WHERE A = 1", "DELETE FROM T WHERE A LIKE 'a%'",
                           "UPDATE T SET A = CAST(B AS VARCHAR(20))", "INSERT INTO T VALUES (:Memo)",
                           "INSERT INTO T VALUES (x'00')", "INSERT INTO T VALUES (0x10)",
                           "INSERT INTO T VALUES (99999999999999999999)", "INSERT INTO T VALUES (1.2345678901234567)"})
    EXPECT_FALSE(NormalizeLiterals(kept, n)) << kept;
}

TEST(OwnTimeShapes, OnlyStatementsLimitedToTheOwnUnapprovedRowsPass) {
  // As the user bjones's client sends them; everything that does not pass
  // goes through the own-time view instead.
  const char* const passes[] = {
      "DELETE FROM EmployeeTime WHERE [EmployeeID]='bjones' AND [Date] BETWEEN '2030-01-07' AND '2030-01-13' AND "
      "Approved=False",
      "delete from employeetime where Approved = 0 and \"EmployeeID\" = 'bjones' and Hours >= -1 -- week",
      "INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
      "VALUES('bjones','2030-01-07','ACME','ACME-WEB','DEV',7.5,'it''s mine')",
      "INSERT INTO EmployeeTime (Date, `EmployeeID`, Hours, Approved) VALUES ('2030-01-07', 'bjones', -2, False);",
      "INSERT INTO EmployeeTime (EmployeeID, Date, Approved) VALUES ('bjones', '2030-01-07', 0)",
  };
  // Each refused entry differs from a passing shape in one way. Examples are a differently cased
  // or negated user id, a missing or non-false Approved test, an OR or parentheses, a schema or
  // alias qualifier, several rows, RETURNING, REPLACE, and expressions or subqueries.
  const char* const refused[] = {
      // another employee, or none named
      "DELETE FROM EmployeeTime WHERE EmployeeID='cdavis' AND Approved=False",
      "DELETE FROM EmployeeTime WHERE EmployeeID='BJONES' AND Approved=False",
      "DELETE FROM EmployeeTime WHERE Approved=False",
      "INSERT INTO EmployeeTime (EmployeeID, Date) VALUES ('cdavis', '2030-01-07')",
      "INSERT INTO EmployeeTime (Date, Hours) VALUES ('2030-01-07', 8)",
      "INSERT INTO EmployeeTime (EmployeeID, Date) VALUES (-'bjones', '2030-01-07')",
      "DELETE FROM EmployeeTime WHERE EmployeeID=-'bjones' AND Approved=False",
      // approved rows, or not limited to unapproved ones
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones'",
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones' AND Approved=True",
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones' AND Approved<>1",
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones' AND Approved='0'",
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones' OR Approved=False",
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones' AND Approved=False OR Hours>0",
      "DELETE FROM EmployeeTime WHERE (EmployeeID='bjones' AND Approved=False)",
      "INSERT INTO EmployeeTime (EmployeeID, Date, Approved) VALUES ('bjones', '2030-01-07', True)",
      "INSERT INTO EmployeeTime (EmployeeID, Date, Approved) VALUES ('bjones', '2030-01-07', 1)",
      // other tables, qualified names, duplicated or unknown columns, more than one row
      "DELETE FROM main.EmployeeTime WHERE EmployeeID='bjones' AND Approved=False",
      "DELETE FROM temp.EmployeeTime WHERE EmployeeID='bjones' AND Approved=False",
      "DELETE FROM Users WHERE EmployeeID='bjones' AND Approved=False",
      "DELETE FROM EmployeeTime AS t WHERE EmployeeID='bjones' AND Approved=False",
      "DELETE FROM EmployeeTime WHERE EmployeeTime.EmployeeID='bjones' AND Approved=False",
      "INSERT INTO main.EmployeeTime (EmployeeID, Date) VALUES ('bjones', '2030-01-07')",
      "INSERT INTO EmployeeTime (EmployeeID, EmployeeID) VALUES ('bjones', 'cdavis')",
      "INSERT INTO EmployeeTime (EmployeeID, rowid) VALUES ('bjones', 1)",
      "INSERT INTO EmployeeTime (EmployeeID, Date) VALUES ('bjones', '2030-01-07'), ('cdavis', '2030-01-07')",
      "INSERT INTO EmployeeTime (EmployeeID, Date) VALUES ('bjones', '2030-01-07') RETURNING *",
      "INSERT OR REPLACE INTO EmployeeTime (EmployeeID, Date) VALUES ('bjones', '2030-01-07')",
      "REPLACE INTO EmployeeTime (EmployeeID, Date) VALUES ('bjones', '2030-01-07')",
      "INSERT INTO EmployeeTime VALUES ('bjones', '2030-01-07', 'A', 'B', 'C', 1, '', 0)",
      "INSERT INTO EmployeeTime (EmployeeID, Hours) VALUES ('bjones', Hours)",
      "INSERT INTO EmployeeTime (EmployeeID, Hours) VALUES ('bjones', abs(1))",
      // expressions, subqueries, updates
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones' AND Approved=False AND Hours > Approved",
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones' AND Approved=False AND Hours IN (SELECT 1)",
      "DELETE FROM EmployeeTime WHERE EmployeeID='bjones' AND Approved=False AND Comments LIKE 'a%'",
      "UPDATE EmployeeTime SET Hours=1 WHERE EmployeeID='bjones' AND Approved=False",
  };
  // A passing statement must also fail for any other user id and for an empty one, so the match
  // depends on the user passed in.
  for (const char* sql : passes) {
    NormalizedStatement n;
    ASSERT_TRUE(NormalizeLiterals(sql, n)) << sql;
    EXPECT_TRUE(IsOwnTimeShape(n, "bjones")) << sql;
    EXPECT_FALSE(IsOwnTimeShape(n, "cdavis")) << sql;
    EXPECT_FALSE(IsOwnTimeShape(n, "")) << sql;
  }
  for (const char* sql : refused) {
    NormalizedStatement n;
    // A statement counts as refused when normalization rejects it or when the shape check does.
    EXPECT_FALSE(NormalizeLiterals(sql, n) && IsOwnTimeShape(n, "bjones")) << sql;
  }
}

TEST(ColumnTypes, DeclaredTypesPickFieldTypes) {
  struct Case {
    const char* declared;
    TFieldType type;
    int32_t size;
  };
  const Case cases[] = {
      {"VARCHAR(20)", ftString, 20},   {"varchar", ftString, kDefaultStringSize},
      {"CHAR(3)", ftString, 3},        {"VARCHAR(100000)", ftMemo, 0},
      {"TEXT", ftMemo, 0},             {"BLOB", ftBlob, 0},
      {"INTEGER", ftLargeint, 0},      {"SMALLINT", ftLargeint, 0},
      {"FLOAT", ftFloat, 0},
      {"DOUBLE PRECISION", ftFloat, 0}, {"BOOLEAN", ftBoolean, 0},
      {"DATE", ftDate, 0},             {"TIME", ftTime, 0},
      {"TIMESTAMP", ftDateTime, 0},    {"DATETIME", ftDateTime, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    const auto type = TypeFromDeclaration(c.declared);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->type, c.type);
    EXPECT_EQ(type->size, c.size);
  }
  // An empty declaration has no type, so the caller needs its own fallback.
  EXPECT_FALSE(TypeFromDeclaration(""));
}

TEST(ColumnTypes, IsoTextAndDayNumbers) {
  struct Case {
    const char* text;
    double day;
  };
  const Case cases[] = {
      {"1899-12-30", 0},           {"2004-01-05", 37991},       {"2004-01-05 12:00:00", 37991.5},
      {"2004-01-05T06:00", 37991.25}, {"1899-12-29 06:00:00", -1.25}, {"18:00:00", 0.75},
      {"2000-02-29", 36585},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto day = DayNumberFromIso(c.text);
    ASSERT_TRUE(day);
    EXPECT_DOUBLE_EQ(*day, c.day);
  }
  // Impossible calendar dates, an hour of 25, non-ISO order, empty text and words are all
  // rejected.
  for (const char* bad : {"2004-02-30", "2004-13-01", "05/01/2004", "2004-01-05 25:00:00", "", "today"})
    EXPECT_FALSE(DayNumberFromIso(bad)) << bad;
  EXPECT_EQ(IsoDateFromDayNumber(37991), "2004-01-05");
  // 0.604166666667 of a day is 14.5 hours, which formats as 14:30:00 after rounding.
  EXPECT_EQ(IsoDateTimeFromDayNumber(37991.604166666667), "2004-01-05 14:30:00");
  // The conversion back undoes the negative rule: -1.25 is day -1 plus a quarter day, which is
  // 06:00.
  EXPECT_EQ(IsoDateTimeFromDayNumber(-1.25), "1899-12-29 06:00:00");
  EXPECT_EQ(IsoTimeFromDayNumber(0.75), "18:00:00");
}

// Every compressor and level writes a stream the client's zlib reads back,
// also for data that does not compress and for nothing at all.
TEST(MessageCompressors, EveryChoiceInflatesBackWithZlib) {
  std::string text;
  // The "\x02" is closed before "Design review" because D and e are hex digits and would otherwise
  // extend the escape. Each record is at most 19 bytes, so the text stays under 380000 bytes.
  for (int i = 0; i < 20000; ++i) text += "E" + std::to_string(i % 97) + "\x02" + "Design review\x02\x04";
  std::string noise(300000, '\0');
  // The fixed seed makes the incompressible noise the same on every run.
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  const std::string nothing;
  const std::pair<const char*, int> choices[] = {{"libdeflate", 0}, {"libdeflate", 1}, {"libdeflate", 12},
                                                 {"zlib", 1}};
  for (const auto& [name, level] : choices) {
    const auto compressor = MakeCompressor(name, level);
    ASSERT_NE(compressor, nullptr) << name << " " << level;
    // std::as_const gives all three pointers the same const type, so the braced list deduces a
    // single element type.
    for (const std::string* data : {&std::as_const(text), &std::as_const(noise), &nothing}) {
      // The "head" prefix checks that Compress appends to the output rather than replacing it.
      std::string out = "head";
      compressor->Compress(*data, out);
      ASSERT_EQ(out.substr(0, 4), "head");
      // The limit of 1 << 20 bytes is above the largest input of 380000 bytes, so a correct stream
      // never hits it.
      EXPECT_EQ(LinkDecompress(std::string_view(out).substr(4), 1 << 20), *data) << name << " " << level;
    }
  }
  // Level 12 is accepted above, and one past it yields no compressor; an unknown name yields none
  // as well.
  EXPECT_EQ(MakeCompressor("libdeflate", 13), nullptr);
  EXPECT_EQ(MakeCompressor("lzrw1", 1), nullptr);
}

TEST(SameHost, LoopbackAndTheConnectionsOwnAddressAreThisMachine) {
  struct Case {
    const char* peer;
    const char* here;
    bool same;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", true},       {"127.0.0.5", "127.0.0.1", true},
      {"::1", "::1", true},                   {"::ffff:127.0.0.1", "::ffff:127.0.0.1", true},
      {"192.168.1.7", "192.168.1.7", true},   {"::ffff:192.168.1.7", "192.168.1.7", true},
      {"192.168.1.8", "192.168.1.7", false},  {"::ffff:192.168.1.8", "::ffff:192.168.1.7", false},
      {"fe80::1", "fe80::2", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSameHost(asio::ip::make_address(c.peer), asio::ip::make_address(c.here)), c.same)
        << c.peer << " " << c.here;
}

}  // namespace
}  // namespace hourglide
