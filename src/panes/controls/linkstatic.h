#pragma once

#include "platform/colorref.h"

#include <QLabel>
#include <QStringList>

// Result codes of opening an address: above 32 is success; below, the shell's error numbers
// whose texts LinkErrorText gives.
enum : int {
    LINK_OPENED = 33,
    LINK_FILE_NOT_FOUND = 2,
    LINK_NO_ASSOCIATION = 31,
};

// Opens an address (a web page or a local file) in the desktop's browser: the desktop's own
// opener first, then the default text/html handler's command line with the address appended,
// started as a program with its arguments, never through a shell. Returns a result code.
int OpenLinkAddress(const QString &address);

// The program and arguments of a desktop entry's Exec line cut at its first field code
// (%u %U %f %F), with the address appended. Empty when the line holds no program.
QStringList BrowserCommandLine(const QString &execLine, const QString &address);

// "Unable to open hyperlink:\n\n" followed by the text for a result code.
QString LinkErrorText(int result);

// A static text shown as a link: blue and underlined, purple once visited, the highlight
// colour while the mouse is over it; a hand cursor and a tool-tip with the address; a click
// opens the address.
class CLinkStatic : public QLabel
{
    Q_OBJECT

public:
    explicit CLinkStatic(QWidget *parent = nullptr);

    // Binds the control as the dialog does: the text and the address fill each other when one
    // is empty, the font gets its underline, the control fits its text and gets its tool-tip.
    void SubclassControl();

    void SetLinkAddress(const QString &address);
    QString LinkAddress() const { return m_strAddress; }
    void MarkVisited(bool visited);
    bool IsVisited() const { return m_bVisited; }
    bool IsHovering() const { return m_bHovering; }
    // The colour the text is drawn in now.
    COLORREF TextColor() const;

    COLORREF m_crLinkColour = 0x00EE0000;
    COLORREF m_crVisitedColour = 0x008B1A55;
    COLORREF m_crHoverColour;
    bool m_bUnderline = true;
    bool m_bAdjustToFit = true;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void PositionWindow();
    void OnClicked();

    QString m_strAddress;
    bool m_bHovering = false;
    bool m_bVisited = false;
};
