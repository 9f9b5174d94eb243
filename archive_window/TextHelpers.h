#pragma once

#include <QString>

/**
 * @file
 * Text helpers of the archive window: numbers with thousands commas, shortened paths, names
 * shown with their control characters visible.
 */

/// The text with thousands commas: trimmed of blanks, then a comma before every group of three
/// characters counted from the right, never before the first character. Every character counts
/// alike ("1234567" gives "1,234,567", "-123" gives "-,123", "" stays "").
QString Commas(const QString &text);

/// A text for menus and prompts: up to 20 characters unchanged; longer ones become their first 3
/// characters, "..." and their last 17 characters (23 characters in all).
QString Shorten(const QString &text);

/// An entry's name as the window shows it: every control character is replaced by its name in
/// angle brackets, as the list writes "<dir>" for what is not a name's own text, so that a name
/// never shows as two lines or hides a character, in any font: C0 controls by their ASCII names
/// (a line feed is "<LF>", a carriage return "<CR>", a tab "<HT>"), "<DEL>", the line breaks
/// U+0085, U+2028 and U+2029 as "<NEL>", "<LS>" and "<PS>", the other C1 controls by their code
/// ("<U+0090>"). Every other character stays. Display only: commands act on the name itself.
QString VisibleName(const QString &name);
