#include "archive_window/TextHelpers.h"

#include <algorithm>

QString Commas(const QString &text) {
    const QString t = text.trimmed();
    QString out;
    out.reserve(t.size() + t.size() / 3);
    int copied = 0;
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
    return text.left(3) + QStringLiteral("...") + text.right(17);
}

namespace {

bool isShownAsSign(char16_t u) {
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

} // namespace

QString VisibleName(const QString &name) {
    if (std::none_of(name.begin(), name.end(),
                     [](QChar c) { return isShownAsSign(c.unicode()); })) {
        return name; // the common case: no copy
    }
    QString out = name;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20) {
            c = QChar(char16_t(0x2400 + u));
        } else if (u == 0x7f) {
            c = QChar(u'\u2421');
        } else if (u == 0x85 || u == 0x2028 || u == 0x2029) {
            c = QChar(u'\u2424');
        } else if (u >= 0x80 && u <= 0x9f) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}
