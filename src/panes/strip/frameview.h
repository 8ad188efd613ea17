#pragma once

#include "keyframes/keyframefile.h"
#include "keyframes/keyframepictures.h"
#include "platform/imagelist.h"
#include "platform/listctrl.h"

#include <cstdint>
#include <memory>
#include <vector>

class VideoFrameGrabSession;

// The key-frame strip: the key frames of the open video as a row of film pictures, each with
// its number and label under it. The strip owns the live list of key frames (one KeyFrameItem
// per item, in the item's parameter); the key-frame file is its stored form. Clicking a
// picture moves the video there, clicking a label edits it.
class CFrameView : public CListCtrl
{
    Q_OBJECT

public:
    explicit CFrameView(QWidget *parent = nullptr);
    ~CFrameView() override;

    // ---- the video's key frames ----
    // Opening a video: empties the strip, writes the default file when the video has none,
    // then loads it. The caller shows the pending message afterwards.
    void OpenKeyFrames();
    // Closing a video: saves the strip to its file (StoreKeyFrames) and empties it.
    void CloseKeyFrames();
    // Shows the key frames of the open video's file; false (pending message 61208) when the
    // file cannot be read. A damaged file leaves 61207 pending and keeps what came before.
    // Missing pictures are taken afterwards, beside the window; emptying the strip stops that.
    bool LoadKeyFrames();
    // Writes the key-frame file of the video `name` from the strip; false when it cannot, and
    // when a file is there that the strip was not read from (it is never overwritten with
    // another video's key frames or an empty strip).
    bool SaveKeyFrameFile(const QString &name);
    // Before the strip is emptied: saves it when it holds the open video's key frames and says
    // so once when that fails, as the labels would otherwise be lost without a word.
    bool StoreKeyFrames();
    // Whether the pictures of the last load are still being taken.
    bool IsTakingPictures() const { return m_pictureTaker != nullptr; }
    // Writes the default key-frame file of the open video.
    bool WriteDefaultKeyFrameFile();
    // Removes every item and its record.
    void ClearKeyFrames();

    // ---- layout and items ----
    void ArrangeKeyFrames(int index);
    void UpdateKeyFrameCount();
    KeyFrameItem *GetKeyFrameItem(int index) const;
    // The frames of the items in list order.
    std::vector<std::int64_t> KeyFrameNumbers() const;
    // The name the open video's key-frame file and pictures are derived from.
    QString StoreName(const QString &videoName) const;

    // ---- taking key frames ----
    int FindInsertPosition(std::int64_t frame) const;
    void InsertCurrentFrame();
    void TakeKeyFrame(int index);
    // Adds the cell of a picture to the image list; -1 when the picture cannot be read.
    int RenderKeyFrameCell(const QString &picturePath, int index);

    // ---- commands ----
    void RemoveSelectedKeyFrames();
    void SetCoverToCurrentFrame();

    CImageList m_imageList;
    int m_nCoverFrame = -1;
    int m_nKeyFrameCount = 0;

    // The placeholder text of every item: its size gives the label area, the text is painted
    // over.
    static QString Placeholder() { return QStringLiteral("xxxxxxxxxx"); }

    // The strip area's rows are set by the video pane: the strip may be closed to nothing.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void OnPaint(QPaintEvent *event) override;
    bool OnBeginLabelEdit(int index) override;
    void OnEndLabelEdit(int index, const QString *text) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // Inserts an item carrying a new record; -1 when the list refuses it.
    int InsertKeyFrame(int index, std::int64_t frame, const QString &label);
    void DeleteKeyFrame(int index);
    void PaintLabels(const QRect &update);
    void HideToolTip();
    // Commits a label edit that is open, as a click elsewhere does.
    void CommitOpenEdit();
    // Aspect and height of the open video's cells.
    float Aspect() const;
    // The strip holds what was read from that video's key-frame file.
    bool HoldsKeyFramesOf(const QString &videoName) const;
    int IndexOfRecord(const KeyFrameItem *record) const;
    void StartTakingPictures(std::vector<KeyFramePictureTaker::Job> jobs);
    void StopTakingPictures();
    void OnPictureTaken(int generation, int job, bool writeFailed);
    void OnPicturesTaken(int generation);

    std::vector<std::unique_ptr<KeyFrameItem>> m_records;
    int m_hoverItem = -1;
    unsigned m_hoverFlags = 0;
    // The video whose file the strip was loaded from, and the name its files are derived from.
    QString m_strLoadedName;
    QString m_strStoreName;
    // The strip holds what was read from that file (not an empty strip after a failed read).
    bool m_bLoaded = false;
    // Pictures being taken: the taker, the record of each job (null once its item is gone),
    // and the load they belong to (answers of an earlier load are dropped).
    std::unique_ptr<KeyFramePictureTaker> m_pictureTaker;
    std::vector<KeyFrameItem *> m_waitingPictures;
    int m_pictureGeneration = 0;
    bool m_pictureWriteFailed = false;
};
