/*
 * Maps run-time error numbers to fixed message texts and shows them in a message box. The texts
 * sit in a constant table ordered by number. findRow looks a number up there by binary search, and
 * both ReportErrorText and ReportError go through it. A number missing from the table yields a
 * null string or the generic "Error Number" box. InstallErrorReporter hands ReportError to
 * platform as the callback for errors raised inside guarded steps.
 */
#include "core/UniError.h"

#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"

#include <algorithm>
#include <iterator>

namespace core {

namespace {

// One table entry: an error number and its message as a UTF-16 string literal; the pointer refers
// to static storage, so rows need no ownership handling and can live in a constexpr array.
struct ErrorRow {
    int number;
    const char16_t *text;
};

// The texts are the program's own, shown exactly as written (spacing and case included).
constexpr ErrorRow ErrorRows[] = {
    {3, u"Return without GoSub"},
    {5, u"Invalid procedure call"},
    {6, u"Overflow"},
    {7, u"Out of memory"},
    {9, u"Subscript out of range"},
    {10, u"This array is fixed or temporarily locked"},
    {11, u"Division by zero"},
    {13, u"Type mismatch"},
    {14, u"Out of string space"},
    {16, u"Expression Too Complex"},
    {17, u"Can 't perform requested operation"},
    {18, u"User interrupt occurred"},
    {20, u"Resume without error"},
    {28, u"Out of stack space"},
    {35, u"Sub, Function, or Property not defined"},
    {47, u"Too many DLL application clients"},
    {48, u"Error in loading DLL"},
    {49, u"Bad DLL calling convention"},
    {51, u"Internal Error"},
    {52, u"Bad file name or number"},
    {53, u"File Not found"},
    {54, u"Bad file mode"},
    {55, u"File already open"},
    {57, u"Device I/O error"},
    {58, u"File already exists"},
    {59, u"Bad record length"},
    {61, u"Disk full"},
    {62, u"Input past end of file"},
    {63, u"Bad record number"},
    {67, u"Too many files"},
    {68, u"Device unavailable"},
    {70, u"Permission denied"},
    {71, u"Disk Not ready"},
    {74, u"Can 't rename with different drive"},
    {75, u"Path/File access error"},
    {76, u"Path Not found"},
    {91, u"Object variable or With block variable not set"},
    {92, u"For loop not initialized"},
    {93, u"Invalid pattern string"},
    {94, u"Invalid use of Null"},
    {260, u"No timer available"},
    {280, u"DDE channel not fully closed; awaiting response from foreign application"},
    {281, u"No More DDE channels"},
    {282, u"No foreign application responded to a DDE initiate"},
    {283, u"Multiple applications responded to a DDE initiate"},
    {284, u"DDE channel locked"},
    {285, u"Foreign application won't perform DDE method or operation"},
    {286, u"Timeout while waiting for DDE response"},
    {287, u"User pressed Escape key during DDE operation"},
    {288, u"Destination is busy"},
    {289, u"Data not provided in DDE operation"},
    {290, u"Data in wrong format"},
    {291, u"Foreign application quit"},
    {292, u"DDE conversation closed or changed"},
    {293, u"DDE method invoked with no channel open"},
    {294, u"Invalid DDE Link format"},
    {295, u"Message queue filled; DDE message lost"},
    {296, u"PasteLink already performed on this control"},
    {297, u"Can 't set LinkMode; invalid Link Topic"},
    {298, u"System DLL 'dll' could not be loaded (Error 298)"},
    {320, u"Can 't use character device names in file names: 'item'"},
    {321, u"Invalid file format"},
    {325, u"Invalid format in resource file"},
    {326, u"Resource with identifier 'item' not found"},
    {335, u"Could not access system registry"},
    {336, u"Object server not correctly registered"},
    {337, u"Object server not found"},
    {338, u"Object server did not correctly run"},
    {340, u"Control array element 'item' doesn't exist"},
    {341, u"Invalid control array index"},
    {342, u"Not enough room to allocate control array 'item'"},
    {343, u"Object not an array"},
    {344, u"Must specify index for object array"},
    {345, u"Reached limit: cannot create any more controls for this form"},
    {360, u"Object already loaded"},
    {361, u"Can 't load or unload this object"},
    {362, u"Can 't unload controls created at design time"},
    {363, u"Custom Control 'item' not found"},
    {364, u"Object was unloaded"},
    {365, u"Unable to unload within this context"},
    {366, u"No MDI form available to load"},
    {380, u"Invalid property value"},
    {381, u"Invalid property array index"},
    {382, u"'Item' property cannot be set at run time"},
    {383, u"'Item' property is read-only"},
    {384, u"A form can't be moved or sized while minimized or maximized"},
    {385, u"Must specify index when using property array"},
    {386, u"'Item' property not available at run time"},
    {387, u"'Item' property can't be set on this control"},
    {388, u"Can 't set Visible property from a parent menu"},
    {389, u"Invalid Key"},
    {390, u"No Defined Value"},
    {391, u"Name not available"},
    {393, u"'Item' property cannot be read at run time"},
    {394, u"'Item' property is write-only"},
    {395, u"Can 't use separator bar as menu name"},
    {396, u"'Item' property cannot be set within a page"},
    {397, u"Can 't set Visible property for top level menus while they are merged"},
    {400, u"Form already displayed; can't show modally"},
    {401, u"Can 't show non-modal form when modal form is displayed"},
    {402, u"Must close or hide topmost modal form first"},
    {403, u"MDI forms cannot be shown modally"},
    {404, u"MDI child forms cannot be shown modally"},
    {419, u"Permission to use object denied"},
    {423, u"Property or method not found"},
    {424, u"object required"},
    {426, u"Only one MDI Form allowed"},
    {427, u"Invalid object type; Menu control required"},
    {428, u"Popup menu must have at least one submenu"},
    {444, u"Method not applicable in this context"},
    {452, u"Invalid ordinal"},
    {453, u"Specified DLL function not found"},
    {457, u"Duplicate Key"},
    {460, u"Invalid Clipboard format"},
    {461, u"Specified format doesn't match format of data"},
    {480, u"Can 't create AutoRedraw image"},
    {481, u"Invalid Picture"},
    {482, u"Printer Error"},
    {483, u"Printer driver does not support specified property"},
    {484, u"Problem getting printer information from the system. Make sure the printer is set up "
          u"correctly"},
    {485, u"Invalid picture type"},
    {520, u"Can 't empty Clipboard"},
    {521, u"Can 't open Clipboard"},
};

// The count must match the 123 known numbers that ReportError's documentation promises; adding or
// removing a row breaks the build until this number is changed with it.
static_assert(std::size(ErrorRows) == 123);

// Binary search over ErrorRows, so the table must stay in strictly ascending number order without
// duplicates; a row placed out of order would make lookups near it miss without any error.
// lower_bound returns the first row whose number is not below the target: for 4 that is the row
// for 5, for 600 it is the end, for 11 it is "Division by zero".
const ErrorRow *findRow(int number) {
    const auto *end = std::end(ErrorRows);
    const auto *row = std::lower_bound(std::begin(ErrorRows), end, number,
                                       [](const ErrorRow &r, int n) { return r.number < n; });
    // The equality test is needed because lower_bound also stops at the next larger number when
    // the target is absent: 4 lands on the row for 5 and so gives nullptr, as does reaching the
    // end.
    return row != end && row->number == number ? row : nullptr;
}

} // namespace

// Unknown numbers give a null QString (isNull is true), not merely an empty one, so callers can
// tell "no text" apart; every text in the table is non-empty.
QString ReportErrorText(int Number) {
    const ErrorRow *row = findRow(Number);
    return row ? QString::fromUtf16(row->text) : QString();
}

// Known numbers show only the table text with the critical icon; an unknown one, 999 say, shows
// "Error Number 999" with the exclamation icon. One lookup decides both the text and the icon.
void ReportError(int Number) {
    if (const ErrorRow *row = findRow(Number)) {
        form_runtime::MsgBox(QString::fromUtf16(row->text), vb::vbCritical | vb::vbOKOnly);
    } else {
        form_runtime::MsgBox(QStringLiteral("Error Number ") + QString::number(Number),
                             vb::vbExclamation | vb::vbOKOnly);
    }
}

// The lambda adapts ReportError to the reporter callback, passing each reported number through
// unchanged.
void InstallErrorReporter() {
    platform::setErrorReporter([](int number) { ReportError(number); });
}

} // namespace core
