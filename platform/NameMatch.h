#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

/**
 * @file
 * How names are compared without regard to case, and how a wildcard pattern matches a name:
 * the one rule of the file functions (Dir, Kill, the file lists) and of the ZIP engine's
 * FileSpecList, so that a pattern picks the same names from a folder as from an archive.
 *
 * Case: two names are equal ignoring case when their foldedName() forms are equal: the simple
 * case folding of each character (a character outside the Basic Multilingual Plane, a surrogate
 * pair, folded as the character it encodes), one code unit for each, so the folded form is as
 * long as the name. No character becomes two ("STRASSE" and "Straße" stay different), as in the
 * Windows file system's own comparison.
 *
 * Wildcards, as Windows has them:
 * - "*" is any run of characters (none included), "?" exactly one character (a surrogate pair is
 *   one character); every other character stands for itself, ignoring case;
 * - an empty pattern, "*" and "*.*" match every name, with or without a dot;
 * - a pattern ending in ".*" also matches what its part before ".*" matches ("README.*" matches
 *   "README");
 * - a pattern ending in "." (and longer than ".") matches what its part before the dot matches,
 *   provided the name has no dot when that part has none ("*." is every name without a dot,
 *   "README." is "README").
 * Names may be paths inside an archive ("docs\readme.txt"): "*" and "?" span "\" as well, and
 * the dot rules look at the last part, after the last "\" (a name without "\" is that part).
 *
 * Everything here is pure and thread-safe.
 */
namespace platform {

/// name in the case-insensitive comparison's form (see above); as long as name.
QString foldedName(const QString &name);

/// True when a and b are equal ignoring case (their foldedName() forms are equal).
bool sameNameIgnoringCase(const QString &a, const QString &b);

/// True when pattern holds a wildcard ("*" or "?").
bool hasWildcards(const QString &pattern);

/// The Windows wildcard match of name against one pattern (see above).
bool matchesWildcard(const QString &name, const QString &pattern);

/**
 * Several patterns matched against many names at a cost that does not grow with their product:
 * a pattern without wildcards matches exactly the names of one folded form, looked up in a hash;
 * the others are tried in turn. matches(name) is true exactly when matchesWildcard(name, p) is
 * true for one of the patterns.
 */
class WildcardSet {
public:
    explicit WildcardSet(const QStringList &patterns);

    bool matches(const QString &name) const;
    bool isEmpty() const { return m_literal.isEmpty() && m_patterns.empty() && !m_all; }

private:
    bool m_all = false;
    QSet<QString> m_literal;         ///< folded names of the patterns without wildcards
    std::vector<QString> m_patterns; ///< folded patterns with wildcards
};

} // namespace platform
