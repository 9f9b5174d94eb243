/*
 * Compares names ignoring case and matches Windows wildcards against them. foldedName() gives each
 * name a form of the same length, and every comparison works on that form. matchesWildcard() folds
 * both sides and hands them to matchFolded(), which deals with the everything, ".*" and
 * trailing-dot cases before falling back to globMatch(). WildcardSet folds its patterns once, so
 * that each name is folded once and checked against a hash of literal names before the wildcard
 * patterns are tried.
 */
#include "platform/NameMatch.h"

namespace platform {

namespace {

// Code units taken by the character that starts at i: 2 for a surrogate pair, else 1.
qsizetype charLength(const QString &text, qsizetype i) {
    return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()
               ? 2
               : 1;
}

// "*" and "?" against folded name and pattern, with backtracking to the last "*".
bool globMatch(const QString &name, const QString &pattern) {
    // starP is the pattern index of the last "*" seen and starN the name index where that star's
    // run ends. On a mismatch the star takes one more character and matching resumes after it.
    // Example: "ab.c" against "*.c" gives the star "a", then "ab", before ".c" matches.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern.at(p) == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern.at(p) == u'?') {
            ++p;
            // A surrogate pair counts as one character here, so "?" consumes both of its units.
            n += charLength(name, n);
        } else if (p < pattern.size() && pattern.at(p) == name.at(n)) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            starN += charLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the pattern match an empty rest, so "a" matches "a**".
    while (p < pattern.size() && pattern.at(p) == u'*') {
        ++p;
    }
    return p == pattern.size();
}

QStringView lastPart(const QString &text) {
    // lastIndexOf gives -1 when there is no "\", so mid(0) returns the whole text.
    return QStringView(text).mid(text.lastIndexOf(u'\\') + 1);
}

bool isEverything(const QString &pattern) {
    return pattern.isEmpty() || pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
}

// A pattern ending in "." (longer than "."): names match its part before the dot.
bool hasTrailingDotRule(const QString &pattern) {
    return pattern.size() > 1 && pattern.endsWith(u'.');
}

// matchesWildcard on folded name and pattern.
bool matchFolded(const QString &folded, const QString &foldedPattern) {
    if (isEverything(foldedPattern)) {
        return true;
    }
    if (foldedPattern.endsWith(QLatin1String(".*"))) {
        // For "readme.*" this tries "readme.*" and then "readme", so "readme" matches too.
        return globMatch(folded, foldedPattern) || globMatch(folded, foldedPattern.chopped(2));
    }
    if (hasTrailingDotRule(foldedPattern)) {
        const QString stem = foldedPattern.chopped(1);
        if (!globMatch(folded, stem)) {
            return false;
        }
        // Example: "*." has the stem "*", which has no dot, so "a.txt" is rejected and "a" is
        // kept. A stem such as "*.txt" already has a dot, so any name that matches the stem is
        // accepted.
        return lastPart(stem).contains(u'.') || !lastPart(folded).contains(u'.');
    }
    return globMatch(folded, foldedPattern);
}

} // namespace

QString foldedName(const QString &name) {
    QString out(name.size(), Qt::Uninitialized);
    QChar *to = out.data();
    char16_t previous = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // The high unit was first copied unchanged on the previous step; once its low unit
        // arrives, both positions are overwritten with the folded character's pair.
        if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(previous)) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(previous, unit));
            to[i - 1] = QChar(QChar::highSurrogate(folded));
            to[i] = QChar(QChar::lowSurrogate(folded));
        } else if (QChar::isSurrogate(unit)) {
            to[i] = QChar(unit);
        } else {
            to[i] = QChar(unit).toCaseFolded();
        }
        previous = unit;
    }
    return out;
}

bool sameNameIgnoringCase(const QString &a, const QString &b) {
    // Folding keeps the length, so names of different sizes can be rejected without folding them.
    return a.size() == b.size() && foldedName(a) == foldedName(b);
}

bool hasWildcards(const QString &pattern) {
    return pattern.contains(u'*') || pattern.contains(u'?');
}

bool matchesWildcard(const QString &name, const QString &pattern) {
    return matchFolded(foldedName(name), foldedName(pattern));
}

WildcardSet::WildcardSet(const QStringList &patterns) {
    for (const QString &pattern : patterns) {
        // Empty, "*" and "*.*" contain no cased letters, so they can be tested before folding.
        if (isEverything(pattern)) {
            m_all = true;
        } else if (hasWildcards(pattern)) {
            m_patterns.push_back(foldedName(pattern));
        } else {
            // Without wildcards the rules above leave one name: the pattern itself, or for
            // "NAME." the name before the dot (which has a dot exactly when that part has).
            m_literal.insert(
                foldedName(hasTrailingDotRule(pattern) ? pattern.chopped(1) : pattern));
        }
    }
}

bool WildcardSet::matches(const QString &name) const {
    if (m_all) {
        return true;
    }
    const QString folded = foldedName(name);
    // The hash lookup comes first; the wildcard patterns are only tried when it misses.
    if (m_literal.contains(folded)) {
        return true;
    }
    for (const QString &pattern : m_patterns) {
        if (matchFolded(folded, pattern)) {
            return true;
        }
    }
    return false;
}

} // namespace platform
