#pragma once

#include "base/settings.h"

#include <QDialog>
#include <QLineEdit>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;
class QRadioButton;
class QTabWidget;

// An edit that takes typed digits only, right-aligned. Pasted text is not filtered: the
// check on OK catches it.
class CNumericEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CNumericEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// One page of the sheet: its controls, named by their control ids, move values in and out of
// a Settings record.
class CPreferencePage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void Load(const Settings &settings) = 0;
    // Reads every control into settings; false (after the message) when a number is wrong,
    // with the focus on the edit at fault.
    virtual bool Save(Settings &settings) = 0;

protected:
    CNumericEdit *AddNumber(const char *id);
    // Parses one edit: the framework's messages for a value that is not an integer or out of
    // its range.
    static bool ReadNumber(CNumericEdit *edit, int &value, bool hasRange, int minimum, int maximum);
};

class CFilesPage : public CPreferencePage
{
    Q_OBJECT

public:
    explicit CFilesPage(QWidget *parent = nullptr);
    void Load(const Settings &settings) override;
    bool Save(Settings &settings) override;

    CNumericEdit *m_editMostRecent = nullptr; // 1021
    QComboBox *m_viewMode = nullptr; // 1029
};

class CPlayerPage : public CPreferencePage
{
    Q_OBJECT

public:
    explicit CPlayerPage(QWidget *parent = nullptr);
    void Load(const Settings &settings) override;
    bool Save(Settings &settings) override;

    QRadioButton *m_black = nullptr; // 1037
    QRadioButton *m_grey = nullptr; // 1038
    CNumericEdit *m_editBorder = nullptr; // 1005
    QCheckBox *m_autoResize = nullptr; // 1022
    QRadioButton *m_forward = nullptr; // 1019
    QRadioButton *m_reverse = nullptr; // 1020
    CNumericEdit *m_editDelay = nullptr; // 1004
    QRadioButton *m_timeStamp = nullptr; // 1017
    QRadioButton *m_frameStamp = nullptr; // 1018
    CNumericEdit *m_editStripHeight = nullptr; // 1003
    // Saving: the JPEG quality, or the source file's own.
    CNumericEdit *m_editJpegQuality = nullptr;
    QCheckBox *m_jpegAsSource = nullptr;
};

class CThumbnailsPage : public CPreferencePage
{
    Q_OBJECT

public:
    explicit CThumbnailsPage(QWidget *parent = nullptr);
    void Load(const Settings &settings) override;
    bool Save(Settings &settings) override;
    // Every other control follows "Generate thumbnails".
    void EnableControls();

    QCheckBox *m_generate = nullptr; // 1007
    QCheckBox *m_toolTip = nullptr; // 1063
    CNumericEdit *m_editBorder = nullptr; // 1020
    CNumericEdit *m_editWidth = nullptr; // 1015
    CNumericEdit *m_editHeight = nullptr; // 1017
    QPushButton *m_changeImage = nullptr; // 1030
    QPushButton *m_changeVideo = nullptr; // 1031
    QFrame *m_imageSwatch = nullptr; // 1059
    QFrame *m_videoSwatch = nullptr; // 1060
    QLineEdit *m_path = nullptr; // 1021
    QPushButton *m_browse = nullptr; // 1018
    COLORREF m_imageColor = 0;
    COLORREF m_videoColor = 0;

private:
    void ChangeColor(bool video);
    void PaintSwatches();
};

class CKeyFramesPage : public CPreferencePage
{
    Q_OBJECT

public:
    explicit CKeyFramesPage(QWidget *parent = nullptr);
    void Load(const Settings &settings) override;
    bool Save(Settings &settings) override;
    void EnableControls();

    QCheckBox *m_generate = nullptr; // 1008
    QCheckBox *m_toolTip = nullptr; // 1064
    QRadioButton *m_blackBorder = nullptr; // 1039
    QRadioButton *m_greyBorder = nullptr; // 1040
    CNumericEdit *m_editNumber = nullptr; // 1011
    CNumericEdit *m_editHeight = nullptr; // 1010
    QLineEdit *m_path = nullptr; // 1012
    QPushButton *m_browse = nullptr; // 1018
};

// The modal sheet "Preferences": four pages in tab order Files, Viewer / Player, Thumbnails,
// Key Frames; OK and Cancel only. Activating a page writes its index into the live
// environment.prefPage at once.
class CPreferencesSheet : public QDialog
{
    Q_OBJECT

public:
    explicit CPreferencesSheet(QWidget *parent = nullptr);

    // Fills every page from the settings and makes page `startPage` the current one.
    void Load(const Settings &settings, int startPage);
    // The values of the pages, over the settings they were loaded from.
    const Settings &Values() const { return m_values; }

    QTabWidget *Tabs() const { return m_tabs; }
    CFilesPage *m_filesPage = nullptr;
    CPlayerPage *m_playerPage = nullptr;
    CThumbnailsPage *m_thumbnailsPage = nullptr;
    CKeyFramesPage *m_keyFramesPage = nullptr;

    void accept() override;

private:
    CPreferencePage *Page(int index) const;
    void OnPageChanged(int index);

    QTabWidget *m_tabs = nullptr;
    Settings m_values;
    int m_currentPage = -1;
};
