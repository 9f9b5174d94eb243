/*
 * Reads and writes keys of one settings section through the platform's private-profile functions.
 * SetIniSection fills the shared Win32ini state. GetIniString and WriteIniString check its
 * IniSectionSet flag first, showing ReportIniNotSet and returning an empty or zero result while it
 * is false. The flag helpers are built on those two, so they inherit that check. Each platform
 * call runs inside guarded, and the variables it captures by reference keep their empty or zero
 * start values when the call raises.
 */
#include "core/Win32ini.h"

#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"
#include "platform/Profile.h"

namespace core {

using platform::guarded;

void SetIniSection(const QString &Section, const QString &FileName) {
    Win32ini.IniSection = Section.trimmed();
    Win32ini.IniFileName = FileName.trimmed();
    Win32ini.IniSectionSet = true;
}

// copied is the number of characters the profile function put in buffer; only that many are kept.
// A count of 0 gives a null string, whether the value is stored empty, Default is empty or the
// call failed.
QString GetIniString(const QString &KeyName, const QString &Default, int BufferSize) {
    if (!Win32ini.IniSectionSet) {
        ReportIniNotSet();
        return QString();
    }
    QString buffer;
    int copied = 0;
    guarded([&] {
        copied = platform::GetPrivateProfileStringA(Win32ini.IniSection, KeyName, Default, buffer,
                                                    BufferSize, Win32ini.IniFileName);
    });
    return copied > 0 ? buffer.left(copied) : QString();
}

// Default travels as the text "true" or "false", so a missing key goes through the same word test:
// "true" matches "TRUE", and "false" matches nothing. A stored " on " becomes "ON" and counts as
// true; "2" or "no" count as false.
bool GetIniFlag(const QString &KeyName, bool Default) {
    const QString text =
        GetIniString(KeyName, Default ? QStringLiteral("true") : QStringLiteral("false"))
            .toUpper()
            .trimmed();
    static const QStringList TrueWords = {
        QStringLiteral("YES"), QStringLiteral("Y"), QStringLiteral("TRUE"), QStringLiteral("T"),
        QStringLiteral("ON"),  QStringLiteral("1"), QStringLiteral("-1")};
    return TrueWords.contains(text);
}

qint16 WriteIniString(const QString &KeyName, const QString &Value) {
    if (!Win32ini.IniSectionSet) {
        ReportIniNotSet();
        return 0;
    }
    // A program string is never the null pointer that tells the profile function to delete the
    // key: an empty value (an empty password, say) is stored as an empty value.
    const QString stored = Value.isNull() ? QStringLiteral("") : Value;
    // result stays 0 when the guarded call raises, so a raised error and a refused write both
    // return 0.
    qint16 result = 0;
    guarded([&] {
        result = platform::WritePrivateProfileStringA(Win32ini.IniSection, KeyName, stored,
                                                      Win32ini.IniFileName)
                     ? 1
                     : 0;
    });
    return result;
}

// Any non-zero Flag, -1 included, writes "true", which GetIniFlag reads back as true.
qint16 WriteIniFlag(const QString &KeyName, int Flag) {
    return WriteIniString(KeyName, Flag != 0 ? QStringLiteral("true") : QStringLiteral("false"));
}

// The box itself runs guarded, so an error while showing it goes to the error reporter instead of
// leaving the caller.
void ReportIniNotSet() {
    guarded([] {
        form_runtime::MsgBox(
            QStringLiteral("[Section] and FileName Not Registered in Private.Ini!"),
            vb::vbCritical | vb::vbOKOnly, QStringLiteral("IniFile Logic Error"));
    });
}

} // namespace core
