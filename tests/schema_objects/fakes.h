// Fakes of the ports the schema model draws through: the main window that
// counts its redraws, and the object editor's source boxes.
#pragma once

#include "fakeports.h"
#include "platform/apperror.h"
#include "schema/sourceframesport.h"

#include <QList>
#include <QMap>
#include <QStringList>

// A main window that counts DrawInfo calls and installs itself while it lives.
class FakeMainForm final : public InstalledMainForm {
public:
    void DrawInfo() override { ++drawInfoCount; }

    int drawInfoCount = 0;
};

// The object editor's source boxes: one record per loaded control number.
class FakeSourceFrames final : public SourceFramesPort {
public:
    struct Box {
        bool loaded = false;
        int left = 0, top = 0;
        qint16 tag = 0;
        bool frameVisible = false, captionVisible = false, listVisible = false;
        QString caption;
        quint32 captionColor = 0;
        QStringList items;
    };

    explicit FakeSourceFrames(int width = 2000) : m_width(width) {}

    void loadControl(qint16 c) override { m_boxes[c].loaded = true; }
    int frameWidth(qint16) const override { return m_width; }
    void setFramePosition(qint16 c, int left, int top) override
    {
        box(c).left = left;
        box(c).top = top;
    }
    void setFrameTag(qint16 c, qint16 tag) override { box(c).tag = tag; }
    void setFrameVisible(qint16 c, bool v) override { box(c).frameVisible = v; }
    void setCaptionText(qint16 c, const QString &text) override { box(c).caption = text; }
    void setCaptionBackColor(qint16 c, quint32 color) override { box(c).captionColor = color; }
    void setCaptionVisible(qint16 c, bool v) override { box(c).captionVisible = v; }
    void addListItem(qint16 c, const QString &text) override { box(c).items.append(text); }
    void setListVisible(qint16 c, bool v) override { box(c).listVisible = v; }

    Box at(qint16 c) const { return m_boxes.value(c); }
    bool has(qint16 c) const { return m_boxes.contains(c); }

private:
    // Touching an element that was never loaded is an error, as with control arrays.
    Box &box(qint16 c)
    {
        if (!m_boxes.value(c).loaded)
            throw platform::AppError(340, QString(), QStringLiteral("Control array element does not exist"));
        return m_boxes[c];
    }

    int m_width;
    QMap<qint16, Box> m_boxes;
};
