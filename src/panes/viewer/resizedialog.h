#pragma once

// Image > Resize to...: width, height and percentage of the picture's size, tied together
// while "Keep proportions" is ticked.

#include <QDialog>
#include <QSize>

class QCheckBox;
class QSpinBox;

class CResizeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CResizeDialog(const QSize &original, QWidget *parent = nullptr);
    // The size chosen.
    QSize ChosenSize() const;

private:
    void OnWidth(int width);
    void OnHeight(int height);
    void OnPercent(int percent);
    void Show(const QSize &size, int percent, QSpinBox *except);

    QSize m_original;
    QSpinBox *m_width = nullptr;
    QSpinBox *m_height = nullptr;
    QSpinBox *m_percent = nullptr;
    QCheckBox *m_keep = nullptr;
    bool m_updating = false;
};
