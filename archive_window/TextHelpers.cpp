/*
 * Formats text for the archive window. Commas groups characters from the right and Shorten cuts
 * long texts to a head and a tail. VisibleName copies a name only when isShownAsSign finds a
 * character to replace, then puts signOf's bracketed name in place of each such character.
 */
#include "archive_window/TextHelpers.h"

#include <algorithm>

QString Commas(const QString &text) {
    const QString t = text.trimmed();
    QString out;
    out.reserve(t.size() + t.size() / 3);
    int copied = 0;
    // Walks back from the last character, prepending each one. A comma goes in before every
    // fourth, seventh and later character from the right: "1234" prepends 4, 3 and 2, then sees
    // copied == 3 and puts the comma before the 1.
    for (qsizetype i = t.size() - 1; i >= 0; --i) {
        if (copied > 0 && copied % 3 == 0) {
            out.prepend(QLatin1Char(','));
        }
        out.prepend(t.at(i));
        ++copied;
    }
    return out;
}

QString Shorten(const QString &text) {
    if (text.size() <= 20) {
        return text;
    }
    // The result is always 23 characters. For a 21-character text only the fourth character is
    // left out, since the first 3 and last 17 are kept.
    return text.left(3) + QStringLiteral("...") + text.right(17);
}

namespace {

bool isShownAsSign(char16_t u) {
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

// The name a control character is known by, in the form the list uses for what is not a
// name's own text ("<dir>").
QString signOf(char16_t u) {
    static const char *const c0[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                       "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    QString name;
    if (u < 0x20) {
        // Here u is below 0x20, so it indexes the 32 names directly.
        name = QLatin1String(c0[u]);
    } else if (u == 0x7f) {
        name = QStringLiteral("DEL");
    } else if (u == 0x85) {
        name = QStringLiteral("NEL");
    } else if (u == 0x2028) {
        name = QStringLiteral("LS");
    } else if (u == 0x2029) {
        name = QStringLiteral("PS");
    } else {
        // This leaves the C1 range 0x80 to 0x9f without 0x85. For example, 0x90 is padded to four
        // hex digits and upper-cased to "U+0090".
        name = QStringLiteral("U+%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
    }
    return QLatin1Char('<') + name + QLatin1Char('>');
}

} // namespace

QString VisibleName(const QString &name) {
    if (std::none_of(name.begin(), name.end(),
                     [](QChar c) { return isShownAsSign(c.unicode()); })) {
        return name; // the common case: no copy
    }
    QString out;
    out.reserve(name.size() + 8);
    for (const QChar c : name) {
        out += isShownAsSign(c.unicode()) ? signOf(c.unicode()) : QString(c);
    }
    return out;
}
