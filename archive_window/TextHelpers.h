#pragma once

#include <QString>

/**
 * @file
 * Text helpers of the archive window: numbers with thousands commas, shortened paths.
 */

/// The text with thousands commas: trimmed of blanks, then a comma before every group of three
/// characters counted from the right, never before the first character. Every character counts
/// alike ("1234567" gives "1,234,567", "-123" gives "-,123", "" stays "").
QString Commas(const QString &text);

/// A text for menus and prompts: up to 20 characters unchanged; longer ones become their first 3
/// characters, "..." and their last 17 characters (23 characters in all).
QString Shorten(const QString &text);
