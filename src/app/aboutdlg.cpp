/*
 * Finds the help page shipped with the program, opens it on request, and builds the About and
 * Credits dialogs. FindHelpPage looks beside the program first, then in a share folder next to it,
 * then in the standard data folders. OnHelpFinder opens what it finds or shows a warning, and the
 * About box's link points at the same page. Both dialogs end with the OK button from okButton,
 * which accepts them.
 */
#include "app/aboutdlg.h"

#include "base/application.h"
#include "base/resource.h"
#include "base/strings.h"
#include "panes/controls/linkstatic.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QDialogButtonBox *okButton(QDialog *dialog)
{
    // Parented to the dialog, and its accepted signal accepts the dialog, so exec() returns when
    // OK is pressed.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    return buttons;
}

} // namespace

QString FindHelpPage()
{
    const QString relative = LoadString(IDS_HYPERLINK_TARGET);
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Candidates in search order. QStandardPaths::locate gives an empty string when nothing is
    // found, and the loop skips that.
    const QStringList candidates = {QDir(programFolder).filePath(relative),
        QDir(programFolder).filePath(QStringLiteral("../share/tovimera/") + relative),
        QStandardPaths::locate(
            QStandardPaths::GenericDataLocation, QStringLiteral("tovimera/") + relative)};
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return QString();
}

void OnHelpFinder()
{
    const QString page = FindHelpPage();
    // When no page is found, the opener is not called and LINK_FILE_NOT_FOUND is taken as the
    // result.
    const int result = page.isEmpty() ? int(LINK_FILE_NOT_FOUND) : OpenLinkAddress(page);
    // Results of 32 or below count as failure and appear as a warning with LinkErrorText's text
    // for that code.
    if (result <= 32)
        AfxMessageBox(LinkErrorText(result), MessageButtons::Ok, MessageIcon::Warning);
}

CAboutDlg::CAboutDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Tovimera"));
    auto *icon = new QLabel;
    // Falls back to the style's desktop icon when the application has no window icon.
    const QIcon programIcon = QApplication::windowIcon().isNull()
        ? style()->standardIcon(QStyle::SP_DesktopIcon)
        : QApplication::windowIcon();
    icon->setPixmap(programIcon.pixmap(32, 32));
    auto *text = new QVBoxLayout;
    text->addWidget(new QLabel(QStringLiteral("Tovimera Version 1.1.1")));
    text->addWidget(new QLabel(QStringLiteral("Browse, view and edit images; play videos and "
                                              "keep their key frames.")));
    text->addWidget(new QLabel(QStringLiteral("Made by the Tovimera developers.")));
    m_wndLink = new CLinkStatic;
    m_wndLink->setObjectName(QStringLiteral("1085"));
    m_wndLink->setText(QStringLiteral("Tovimera help"));
    // The target is the help page shipped with the program, wherever it was installed.
    const QString page = FindHelpPage();
    // With no page found, the link still points where the page would lie beside the program.
    m_wndLink->SetLinkAddress(page.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(LoadString(IDS_HYPERLINK_TARGET))
            : page);
    m_wndLink->SubclassControl();
    text->addWidget(m_wndLink);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    // The layout installed on the dialog takes ownership of the widgets added through it,
    // including the unparented labels, icon and link.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(okButton(this));
}

CCreditsDlg::CCreditsDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Credits"));
    auto *layout = new QVBoxLayout(this);
    // Each line becomes its own label, in the order given.
    for (const char *line : {"Tovimera stands on the work of others:",
             "Qt, for its windows, pictures and settings;",
             "GStreamer, which plays and grabs the videos;",
             "libjpeg-turbo, libpng, libtiff and giflib, which read and write the images.",
             "Thank you."})
        layout->addWidget(new QLabel(QString::fromUtf8(line)));
    layout->addWidget(okButton(this));
}
