#include "dialogs/ZipfileComment.h"

#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

using form_runtime::addControl;
using platform::guarded;

namespace {

// The line end a stored comment uses: the first kind met, CR LF when it has none.
QString lineEndOf(const QString &comment) {
    if (comment.contains(QLatin1String("\r\n"))) {
        return QStringLiteral("\r\n");
    }
    if (comment.contains(QLatin1Char('\n'))) {
        return QStringLiteral("\n");
    }
    if (comment.contains(QLatin1Char('\r'))) {
        return QStringLiteral("\r");
    }
    return QStringLiteral("\r\n");
}

// The comment as lines for the box: every kind of line end becomes one "\n".
QString asLines(QString comment) {
    comment.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    comment.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return comment;
}

} // namespace

ZipfileComment::ZipfileComment(QWidget *parent, ZipEngine *engine)
    : FormDialog(parent), m_engine(engine ? engine : core::ZipDeclare.MainXz) {
    setObjectName(QStringLiteral("ZipfileComment"));
    setWindowFlags(form_runtime::dialogFlags(true));
    setWindowTitle(QStringLiteral("ZIP File Comment"));
    setModal(true);

    Frame1 = addControl<QGroupBox>(this, "Frame1", {120, 60, 6360, 2940}, 56,
                                   QStringLiteral("The ZIP file currently contains this Comment:"));
    ZIPCommentText =
        addControl<QPlainTextEdit>(Frame1, "ZIPCommentText", {120, 300, 6120, 2520}, 56);
    ZIPCommentText->setLineWrapMode(QPlainTextEdit::NoWrap);
    ZIPCommentText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ZIPCommentText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ZIPCommentText->setTabChangesFocus(false);
    // A fixed-pitch face of 9 points, as the comments of DOS and Windows tools were written for.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);
    ZIPCommentText->setFont(fixed);

    Command1 = addControl<QPushButton>(this, "Command1", {3720, 3120, 1275, 375}, 57,
                                       QStringLiteral("Update"));
    Command1->setAutoDefault(false);
    Command1->setDefault(false);
    Command2 = addControl<QPushButton>(this, "Command2", {5205, 3120, 1275, 375}, 999,
                                       QStringLiteral("Cancel"));
    Command2->setAutoDefault(false);
    setCancelButton(Command2);

    form_runtime::fixTwipsSize(this, 6600, 3615);
    move(form_runtime::twipsToPixels(DesignLeft), form_runtime::twipsToPixelsY(DesignTop));
    form_runtime::routeWhatsThis(this);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Form_Load();
    // Connected after the box was filled: only the user's changes enable Update.
    connect(ZIPCommentText, &QPlainTextEdit::textChanged, this,
            [this] { ZIPCommentText_Change(); });
}

ZipfileComment::~ZipfileComment() = default;

void ZipfileComment::Form_Load() {
    QString comment;
    guarded([&] {
        if (!m_engine) {
            platform::raiseError(platform::vberr::ObjectVariableNotSet);
        }
        comment = m_engine->ArchiveComment();
    });
    // The window is locked while the editor is open; its busy animation rests until Update.
    core::ZipDeclare.BusyAnimation = false;
    m_lineEnd = lineEndOf(comment);
    ZIPCommentText->setPlainText(asLines(comment));
    Command1->setEnabled(false);
}

void ZipfileComment::ZIPCommentText_Change() {
    Command1->setEnabled(true);
}

QString ZipfileComment::commentToStore() const {
    // The raw text keeps every character as typed (plain text would turn no-break spaces into
    // blanks); its block and line separators are the box's line ends.
    QString text = ZIPCommentText->document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    if (m_lineEnd != QLatin1String("\n")) {
        text.replace(QLatin1Char('\n'), m_lineEnd);
    }
    return text;
}

void ZipfileComment::Command1_Click() {
    const QString text = commentToStore();
    const qsizetype bytes = text.toUtf8().size();
    if (bytes > MaxCommentBytes) {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        guarded([&] {
            form_runtime::MsgBox(
                QStringLiteral("The comment is too long: a ZIP file can hold at most 65,535 bytes "
                               "of comment, and this one needs ") +
                    english.toString(qint64(bytes)) +
                    QStringLiteral(". Shorten it and click Update again."),
                vb::vbExclamation);
        });
        return;
    }
    Unload();
    form_runtime::DoEvents();
    core::ZipDeclare.BusyAnimation = true;
    int code = 0;
    guarded([&] {
        if (!m_engine) {
            platform::raiseError(platform::vberr::ObjectVariableNotSet);
        }
        code = m_engine->setArchiveComment(text);
    });
    if (code > 0) {
        guarded([&] { core::ShowZipError(code, QStringLiteral("updating")); });
    }
}

void ZipfileComment::Command2_Click() {
    Unload();
}
