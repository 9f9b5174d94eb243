#include "archive_window/TextHelpers.h"

#include <cmath>
#include <limits>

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

qint64 RemoveCommas(const QString &text) {
    QString t = text.trimmed();
    for (int k = 0; k < 5; ++k) {
        const qsizetype at = t.indexOf(QLatin1Char(','));
        if (at < 0) {
            break;
        }
        t.remove(at, 1);
    }
    // The longest prefix that reads as a number literal.
    qsizetype i = 0;
    const qsizetype n = t.size();
    QByteArray literal;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        literal += char(t[i].unicode());
        ++i;
    }
    bool digits = false;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        literal += char(t[i++].unicode());
        digits = true;
    }
    if (i < n && t[i] == QLatin1Char('.')) {
        literal += '.';
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            literal += char(t[i++].unicode());
            digits = true;
        }
    }
    if (!digits) {
        return 0;
    }
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        QByteArray exponent = "e";
        if (k < n && (t[k] == QLatin1Char('-') || t[k] == QLatin1Char('+'))) {
            exponent += char(t[k++].unicode());
        }
        if (k < n && t[k].isDigit() && t[k].unicode() < 128) {
            while (k < n && t[k].isDigit() && t[k].unicode() < 128) {
                exponent += char(t[k++].unicode());
            }
            literal += exponent;
        }
    }
    // QByteArray::toDouble reads with the C locale, whatever the user's locale says.
    const double value = std::nearbyint(literal.toDouble());
    if (!(value < 9.2e18)) {
        return std::numeric_limits<qint64>::max();
    }
    if (!(value > -9.2e18)) {
        return std::numeric_limits<qint64>::min();
    }
    return qint64(value);
}
