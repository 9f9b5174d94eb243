#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

/**
 * The private-profile (INI file) functions of the Windows kernel.
 *
 * File names. A name without a folder ("BRANWY.INI") names a file in the Windows folder
 * C:\WINDOWS; any other name is a Windows path (absolute, or relative to the current drive and
 * folder) mapped through toHostPath(). A name that cannot be mapped (unmapped drive, invalid
 * characters) behaves as an unreadable file.
 *
 * File format, as Windows reads it:
 * - "[Section]" starts a section; the name is the text between the brackets, trimmed.
 * - In a section, "key=value" is an entry: the key is the text before the first "=", the value
 *   the text after it, both trimmed of blanks and tabs; a value enclosed in a matching pair of
 *   double or single quotes loses them. A non-blank line without "=" is a key with an empty
 *   value. Lines starting with ";" are comments. Lines before the first section belong to no
 *   section.
 * - Section and key names compare without regard to case; the first matching section and the
 *   first matching key in it win.
 * - Lines end in CR LF, in LF or in a CR alone; all three are read. A UTF-8 byte-order mark is
 *   ignored.
 *
 * Text encoding. The files hold 8-bit text. Each line is decoded on its own: as UTF-8 when it is
 * valid UTF-8, otherwise as Windows-1252 (the ANSI code page of the programs). Text written by
 * these functions is encoded as UTF-8, so every Unicode character (non-ASCII file names
 * included) survives a write and a read. Lines that a write does not change are kept byte for
 * byte, whatever their encoding, line ending or content.
 *
 * Names Windows cannot spell. Text is written with host spellings: the stand-ins of WinPath.h
 * are written as the host characters they stand for, so the file never holds them. A value
 * read that is a full Windows path ("C:\...") gets the Windows spelling of its names back
 * (windowsSpellingOfPath), so a path written is the path read.
 *
 * Damaged files. A file holding NUL bytes (binary data, or a UTF-16 file) or larger than 16 MiB
 * is not taken for a profile: reads give the default and writes fail without touching it, so a
 * damaged or mistaken file is never emptied or overwritten.
 *
 * Writes replace the file atomically (a temporary file in the same folder, flushed to disk,
 * then renamed over the old one; the old file's permissions are kept), so a crash leaves either
 * the old or the new file. Writers serialise on an advisory lock of the folder, so two programs
 * writing the same file at once lose neither write.
 */

/**
 * Reads a value (GetPrivateProfileString).
 *
 * @param section   the section; a null string asks for the names of all sections
 * @param key       the key; a null string asks for the names of all keys of the section
 * @param defaultValue  returned when the file, the section or the key is missing (and when the
 *                  file is unreadable or damaged); trailing blanks are removed from it as
 *                  Windows does. A null default is the empty text.
 * @param returned  receives exactly the characters copied (no terminating NUL)
 * @param size      size of the caller's buffer, terminating NUL included: at most size-1
 *                  characters are copied, so a caller with a 255-character buffer gets at most
 *                  254 characters of a longer value. For the name lists (null section or key)
 *                  each name is followed by a NUL character; a list that does not fit is cut
 *                  to size-2 characters.
 * @param fileName  the profile file (see above)
 * @return the number of characters copied into returned (0 for an empty value)
 */
int GetPrivateProfileStringA(const QString &section, const QString &key,
                             const QString &defaultValue, QString &returned, int size,
                             const QString &fileName);

/**
 * Writes, replaces or deletes a value (WritePrivateProfileString).
 *
 * - key and value given: the entry is replaced in place (the key keeps its spelling in the
 *   file) or added after the last entry of the section; a missing section is appended at the
 *   end of the file (after a blank line) and a missing file is created. New lines take the
 *   file's line ending (CR LF for a new file, as Windows writes it).
 * - value null: the key is deleted (every entry of that name in every section of that name).
 * - key null: the whole section is deleted, its comments included.
 * Deleting what is not there succeeds and leaves the file as it is.
 *
 * @return true on success; false when the section or key is null/empty where a name is needed,
 *         when a name or value holds a line break or NUL (it would corrupt the file), a section
 *         name holds "]" or a key "=", the folder is missing, the file is unreadable, damaged or
 *         read-only (no write permission, or no owner write bit: also when running as root), or
 *         the write fails. A failed write leaves the file unchanged.
 */
bool WritePrivateProfileStringA(const QString &section, const QString &key, const QString &value,
                                const QString &fileName);

/// The host path of a profile file name as the functions above resolve it; empty when the name
/// cannot be mapped.
QString profileHostPath(const QString &fileName);

/// Decodes 8-bit text as the profile and registry files hold it: UTF-8 when the bytes are valid
/// UTF-8, otherwise Windows-1252.
QString decodeAnsiText(QByteArrayView bytes);

} // namespace platform
