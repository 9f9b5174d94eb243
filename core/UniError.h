#pragma once

/// @file
/// Module UniError: the one reporter of run-time errors.

#include <QString>

namespace core {

/**
 * Shows the message for a run-time error number: the fixed text of the known numbers (3 to
 * 521, 123 of them) with the critical icon, otherwise "Error Number " and the number with the
 * exclamation icon; OK button, the program's title. Not guarded; reports nothing about itself.
 */
void ReportError(int Number);

/// The fixed text of Number; a null string when Number has none.
QString ReportErrorText(int Number);

/// Makes ReportError the reporter of platform's guarded steps (platform::setErrorReporter).
/// Main calls it; so does every program that shares this module.
void InstallErrorReporter();

} // namespace core
