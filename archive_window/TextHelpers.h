#pragma once

#include <QString>

/**
 * @file
 * Text helpers of the archive window that other windows (and the download handler) share.
 */

/// The text with thousands commas: trimmed of blanks, then a comma before every group of three
/// characters counted from the right, never before the first character. Every character counts
/// alike ("1234567" gives "1,234,567", "-123" gives "-,123", "" stays "").
QString Commas(const QString &text);

/// A text for menus and prompts: up to 20 characters unchanged; longer ones become their first 3
/// characters, "..." and their last 17 characters (23 characters in all).
QString Shorten(const QString &text);

/// The key of one row of a number column: trimmed, up to five commas taken out (each time the
/// first one left), then read as a number literal is read (sign, digits, fraction, exponent;
/// reading stops at the first character that cannot continue it; no number reads 0), rounded
/// half to even. Keys are 64-bit so that sizes beyond 2 GiB keep their order.
qint64 RemoveCommas(const QString &text);
