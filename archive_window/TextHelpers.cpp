#include "archive_window/TextHelpers.h"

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
