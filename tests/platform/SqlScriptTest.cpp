/*
 * Fixes where SplitScript ends a statement and what it drops, using tables of scripts with the
 * results expected. A semicolon, or a line holding only / or GO, ends a statement unless quotes, a
 * dollar-quoted body or a comment enclose it. Scripts that can be split must leave the refusal
 * text empty; those with an unclosed comment must fill it and give an empty list.
 */
#include "platform/SqlScript.h"

#include <gtest/gtest.h>

TEST(SqlScriptTest, SplitsStatementsAsEveryKindsScriptsAreWritten)
{
    const struct {
        const char* what;
        const char* script;
        QStringList statements;
    } cases[] = {
        {"line breaks kept, CR LF read as LF, ends trimmed", "  create table t (\r\n  a int);\r\nselect 1;",
         {"create table t (\n  a int)", "select 1"}},
        {"two on one line", "a; b;", {"a", "b"}},
        {"text after the last end is none", "a;\nb\n", {"a"}},
        {"a semicolon in quoted text, a doubled quote", "insert into t values ('x;''y');\n",
         {"insert into t values ('x;''y')"}},
        {"a semicolon in a quoted name", "select \"a;b\" from t;", {"select \"a;b\" from t"}},
        {"a dollar-quoted body",
         "create function f() returns int as $$ begin return 1; end $$ language plpgsql;\nselect 2;",
         {"create function f() returns int as $$ begin return 1; end $$ language plpgsql", "select 2"}},
        {"a tagged body holds $$ and quotes", "do $body$ select '$$'; $body$;", {"do $body$ select '$$'; $body$"}},
        {"a parameter is no dollar quote", "prepare p as select $1; select 2;", {"prepare p as select $1", "select 2"}},
        {"line comments left out, their semicolons end nothing", "-- head;\nselect 1 -- note;\n;\n", {"select 1"}},
        {"a block comment over lines", "/* a;\n b; */select 1;", {"select 1"}},
        {"a line starting with # is a comment", "# note; x\n\t# too;\nselect 1;", {"select 1"}},
        {"a line of / or GO ends a statement", "begin x\nend\n/\nupdate t set a=1\ngo\nselect 1\n  GO  \n",
         {"begin x\nend", "update t set a=1", "select 1"}},
        {"GO within a line is text", "select go from t;", {"select go from t"}},
        {"empty statements are none", ";;\n/\n a ;", {"a"}},
        {"a quote never closed ends nothing", "select 'a;\nb;", {}},
    };
    // An unclosed quote passes here too: it yields no statement, yet the refusal stays empty,
    // unlike an unclosed comment. The refusal is new for each row, so no text carries over from
    // the row before.
    for (const auto& c : cases) {
        QString refusal;
        EXPECT_EQ(SplitScript(QString::fromUtf8(c.script), &refusal), c.statements) << c.what;
        EXPECT_EQ(refusal, QString()) << c.what;
    }
}

// A comment that never ends would take the rest of the script: the script is refused whole, naming
// the line the comment starts on, and gives no statement, not even those before it.
TEST(SqlScriptTest, ACommentThatNeverEndsRefusesTheScript)
{
    const struct {
        const char* script;
        int line;
    } cases[] = {
        {"select 1;\r\nselect 2;\r\n/* the rest\r\nselect 3;\r\n", 3},
        {"/* a; */ select 1; /* b", 1},
        {"select '/*';\n-- /*\nselect 2; /*/\n", 3},
    };
    for (const auto& c : cases) {
        QString refusal;
        EXPECT_EQ(SplitScript(QString::fromUtf8(c.script), &refusal), QStringList()) << c.script;
        EXPECT_EQ(refusal, QStringLiteral("第%1行的注释“/*”没有结束").arg(c.line)) << c.script;
        // The refusal pointer may be left out; the caller then sees only the empty list.
        EXPECT_EQ(SplitScript(QString::fromUtf8(c.script)), QStringList()) << c.script;
    }
}
