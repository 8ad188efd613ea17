#pragma once

#include <QLineEdit>
#include <QWidget>

// The one-line box above the file list: shows the current folder; Enter asks the folder tree to
// select the typed folder. Serves Cut, Copy and Paste while it is the active pane.
class CPathView : public QWidget
{
    Q_OBJECT

public:
    explicit CPathView(QWidget *parent = nullptr);
    ~CPathView() override;

    // View update: a non-null hint is a folder path that the box shows.
    void OnUpdate(QWidget *sender, const QString *hint);
    // Navigates to the text the box holds, as a typed Enter does.
    void Navigate();

    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();

    QLineEdit &Edit() { return m_wndEdit; }
    // The row height the box needs: at least 13 pixels, and enough for its font.
    int RowHeight() const;

    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit m_wndEdit;
};
