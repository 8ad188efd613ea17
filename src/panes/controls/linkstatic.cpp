#include "panes/controls/linkstatic.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Asking xdg-mime must never hang the click.
constexpr int kQueryTimeoutMs = 3000;

QUrl addressUrl(const QString &address)
{
    if (QFileInfo(address).isAbsolute())
        return QUrl::fromLocalFile(address);
    return QUrl::fromUserInput(address);
}

// The desktop entry file of the default text/html handler, empty when there is none.
QString defaultBrowserEntry()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return QString();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                             QStringLiteral("text/html")});
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished(kQueryTimeoutMs);
        return QString();
    }
    const QString name = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    return QStandardPaths::locate(
        QStandardPaths::ApplicationsLocation, name, QStandardPaths::LocateFile);
}

// The Exec line of a desktop entry's main group.
QString execLineOf(const QString &entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool mainGroup = false;
    // A desktop entry is a small text file; a line cap keeps a strange one from costing much.
    for (int lines = 0; !file.atEnd() && lines < 10000; ++lines) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            mainGroup = line == QStringLiteral("[Desktop Entry]");
        else if (mainGroup && line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    }
    return QString();
}

// Splits an Exec line into arguments: double quotes group, a backslash escapes inside them.
QStringList splitExecLine(const QString &line)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                current += line.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c.isSpace()) {
            if (any || !current.isEmpty())
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments << current;
    return arguments;
}

// How long a click waits for the desktop's opener to say whether it opened the address.
constexpr int kOpenerWaitMs = 3000;

// The desktop's opener, whose exit status tells whether the address could be opened (the
// desktop services only say that it started). One still running after the wait is taken as
// having opened it: some openers stay until the program they started ends.
int runDesktopOpener(const QString &opener, const QUrl &url)
{
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString()});
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(kQueryTimeoutMs)) {
        delete process;
        return LINK_FILE_NOT_FOUND;
    }
    if (!process->waitForFinished(kOpenerWaitMs)) {
        process->setParent(QCoreApplication::instance());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return LINK_OPENED;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    const int code = process->exitCode();
    delete process;
    if (opened)
        return LINK_OPENED;
    // xdg-open's codes: 2 a file that does not exist, 3 no program for it, 4 the action failed.
    return code == 2 ? LINK_FILE_NOT_FOUND : LINK_NO_ASSOCIATION;
}

} // namespace

QStringList BrowserCommandLine(const QString &execLine, const QString &address)
{
    QStringList arguments;
    for (const QString &argument : splitExecLine(execLine)) {
        // The first field code ends the line, as "%1" did.
        static const QStringList fieldCodes = {QStringLiteral("%u"), QStringLiteral("%U"),
            QStringLiteral("%f"), QStringLiteral("%F")};
        bool cut = false;
        for (const QString &code : fieldCodes) {
            const qsizetype at = argument.indexOf(code);
            if (at >= 0) {
                if (at > 0)
                    arguments << argument.left(at);
                cut = true;
                break;
            }
        }
        if (cut)
            break;
        arguments << argument;
    }
    if (arguments.isEmpty())
        return arguments;
    arguments << address;
    return arguments;
}

int OpenLinkAddress(const QString &address)
{
    if (address.trimmed().isEmpty())
        return LINK_FILE_NOT_FOUND;
    const QUrl url = addressUrl(address);
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return LINK_FILE_NOT_FOUND;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    int first = LINK_NO_ASSOCIATION;
    if (!opener.isEmpty())
        first = runDesktopOpener(opener, url);
    else if (QDesktopServices::openUrl(url))
        first = LINK_OPENED;
    if (first > 32)
        return first;

    // The first failure is the one reported when the browser's own line cannot be had.
    const QString entry = defaultBrowserEntry();
    if (entry.isEmpty())
        return first;
    QStringList command = BrowserCommandLine(execLineOf(entry), url.toString());
    if (command.isEmpty())
        return first;
    const QString program = command.takeFirst();
    if (QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isExecutable())
        return LINK_FILE_NOT_FOUND;
    return QProcess::startDetached(program, command) ? LINK_OPENED : LINK_FILE_NOT_FOUND;
}

QString LinkErrorText(int result)
{
    QString text;
    switch (result) {
    case 0:
        text = QStringLiteral("The operating system is out\nof memory or resources.");
        break;
    case 2:
        text = QStringLiteral("The specified file was not found.");
        break;
    case 3:
        text = QStringLiteral("The specified path was not found.");
        break;
    case 5:
        text = QStringLiteral("The operating system denied\naccess to the specified file.");
        break;
    case 8:
        text = QStringLiteral("There was not enough memory to complete the operation.");
        break;
    case 11:
        text = QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
        break;
    case 26:
        text = QStringLiteral("A sharing violation occurred. ");
        break;
    case 27:
        text = QStringLiteral("The filename association is\nincomplete or invalid.");
        break;
    case 28:
        text = QStringLiteral(
            "The DDE transaction could not\nbe completed because the request timed out.");
        break;
    case 29:
        text = QStringLiteral("The DDE transaction failed.");
        break;
    case 30:
        text = QStringLiteral("The DDE transaction could not\nbe completed because other DDE "
                              "transactions\nwere being processed.");
        break;
    case 31:
        text = QStringLiteral(
            "There is no application associated\nwith the given filename extension.");
        break;
    case 32:
        text = QStringLiteral("The specified dynamic-link library was not found.");
        break;
    default:
        text = QStringLiteral("Unknown Error (%1) occurred.").arg(result);
        break;
    }
    return QStringLiteral("Unable to open hyperlink:\n\n") + text;
}

CLinkStatic::CLinkStatic(QWidget *parent)
    : QLabel(parent)
    , m_crHoverColour(GetSysColor(COLOR_HIGHLIGHT))
{
}

void CLinkStatic::SubclassControl()
{
    if (m_strAddress.isEmpty())
        m_strAddress = text();
    if (text().isEmpty())
        setText(m_strAddress);
    QFont linkFont = font();
    linkFont.setUnderline(m_bUnderline);
    setFont(linkFont);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    PositionWindow();
    setToolTip(m_strAddress);
}

void CLinkStatic::SetLinkAddress(const QString &address)
{
    m_strAddress = address;
    PositionWindow();
    setToolTip(address);
}

void CLinkStatic::MarkVisited(bool visited)
{
    m_bVisited = visited;
    update();
}

COLORREF CLinkStatic::TextColor() const
{
    if (m_bHovering)
        return m_crHoverColour;
    return m_bVisited ? m_crVisitedColour : m_crLinkColour;
}

void CLinkStatic::PositionWindow()
{
    if (!m_bAdjustToFit)
        return;
    // No wider than the text, in a layout too: the space beside it is not the link.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Outside a layout the control takes its text's size; a layout asks sizeHint itself.
    if (!parentWidget() || !parentWidget()->layout())
        adjustSize();
    updateGeometry();
}

void CLinkStatic::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (!m_bHovering) {
        m_bHovering = true;
        repaint();
    }
}

void CLinkStatic::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (m_bHovering) {
        m_bHovering = false;
        repaint();
    }
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
}

void CLinkStatic::OnClicked()
{
    const int result = OpenLinkAddress(m_strAddress);
    m_bVisited = result > 32;
    if (m_bVisited) {
        update();
        return;
    }
    QApplication::beep();
    AfxMessageBox(LinkErrorText(result), MessageButtons::Ok, MessageIcon::Warning);
    update();
}

void CLinkStatic::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(ToQColor(TextColor()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}
