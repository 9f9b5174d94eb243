#pragma once

// One table of wildcard patterns against one set of names, which the file functions (Dir) and
// the ZIP engine (UnpackFiles with FileSpecList) both run, so that a pattern picks the same
// names from a folder as from an archive.

#include <QStringList>
#include <QTest>

namespace wildcard_cases {

/// The names: files of one folder, or entries at the root of one archive. No two differ only in
/// case, so that each is one file in a folder and one entry in an archive.
inline QStringList names() {
    return {QStringLiteral("README"),
            QStringLiteral("README.TXT"),
            QStringLiteral("NOTES"),
            QStringLiteral("notes.md"),
            QStringLiteral("archive.tar.gz"),
            QStringLiteral("a;b.txt"),
            QStringLiteral("x"),
            QStringLiteral("xy"),
            QString::fromUtf8("\xc3\x84rger.txt"),      // Ärger.txt
            QString::fromUtf8("\xf0\x9f\x98\x80.txt"),  // a smiley: one character, two units
            QString::fromUtf8("\xf0\x90\x90\x80.dat")}; // DESERET CAPITAL LONG I
}

/// Columns "pattern" and "matched" (the names it matches, sorted as QStringList::sort does).
inline void addRows() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("matched");
    auto row = [](const char *title, const QString &pattern, QStringList matched) {
        matched.sort();
        QTest::newRow(title) << pattern << matched;
    };
    QStringList all = names();
    row("*.* is every name", QStringLiteral("*.*"), all);
    row("* is every name", QStringLiteral("*"), all);
    row("NAME. is the name without a dot", QStringLiteral("README."), {"README"});
    row("*. is every name without a dot", QStringLiteral("*."), {"README", "NOTES", "x", "xy"});
    row("NAME.* also matches NAME", QStringLiteral("readme.*"), {"README", "README.TXT"});
    row("*.txt, without regard to case", QStringLiteral("*.TXT"),
        {"README.TXT", "a;b.txt", QString::fromUtf8("\xc3\x84rger.txt"),
         QString::fromUtf8("\xf0\x9f\x98\x80.txt")});
    row("? is one character", QStringLiteral("?"), {"x"});
    row("?? is two", QStringLiteral("??"), {"xy"});
    row("? is one character outside the BMP too", QStringLiteral("?.txt"),
        {QString::fromUtf8("\xf0\x9f\x98\x80.txt")});
    row("case of a letter beyond ASCII", QString::fromUtf8("\xc3\xa4RGER.TXT"),
        {QString::fromUtf8("\xc3\x84rger.txt")});
    row("case outside the BMP", QString::fromUtf8("\xf0\x90\x90\xa8.DAT"), // small long I
        {QString::fromUtf8("\xf0\x90\x90\x80.dat")});
    row("only the last extension", QStringLiteral("*.gz"), {"archive.tar.gz"});
    row("not an inner extension", QStringLiteral("*.tar"), {});
    row("NAME.* with a longer extension", QStringLiteral("archive.*"), {"archive.tar.gz"});
    row("* in the middle", QStringLiteral("n*s"), {"NOTES"});
    row("several *", QStringLiteral("*o*e*"), {"NOTES", "notes.md"});
    row("; is a character of the name", QStringLiteral("a;b.txt"), {"a;b.txt"});
    row("a name that is not there", QStringLiteral("missing.txt"), {});
}

} // namespace wildcard_cases
