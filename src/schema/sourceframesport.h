// The object editor's source boxes as cIObject::ShowTable sees them: three
// control arrays (frames, field lists, captions) whose element c shows one
// source table. Positions and sizes are in twips. The editor implements it
// on its widgets; tests use a fake.
#pragma once

#include <QString>

class SourceFramesPort {
public:
    virtual ~SourceFramesPort() = default;

    // Loads (creates) element c of the three arrays and puts list c and caption c
    // inside frame c.
    virtual void loadControl(qint16 c) = 0;
    virtual int frameWidth(qint16 c) const = 0;
    virtual void setFramePosition(qint16 c, int left, int top) = 0;
    virtual void setFrameTag(qint16 c, qint16 tag) = 0;
    virtual void setFrameVisible(qint16 c, bool visible) = 0;

    virtual void setCaptionText(qint16 c, const QString &text) = 0;
    // colour as 0x00BBGGRR.
    virtual void setCaptionBackColor(qint16 c, quint32 color) = 0;
    virtual void setCaptionVisible(qint16 c, bool visible) = 0;

    virtual void addListItem(qint16 c, const QString &text) = 0;
    virtual void setListVisible(qint16 c, bool visible) = 0;
};
