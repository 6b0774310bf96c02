// One floating note of the main window's work area: a frame holding a title
// strip, a close button "x", a rich-text body and a black shadow along the
// right and bottom edges that is also the resize border. The note's geometry
// and the geometry of its parts are kept in twips; the widgets follow.
#pragma once

#include "engine/protocolsink.h"
#include "ui/main/notetext.h"

#include <QFrame>
#include <QPointer>
#include <QRectF>
#include <QTextEdit>

class QLabel;
class QPushButton;

class NoteWindow final : public QFrame {
    Q_OBJECT
public:
    // Template sizes (twips).
    static constexpr double kWidth = 2865;
    static constexpr double kHeight = 1305;
    static constexpr double kTitleHeight = 255;
    static constexpr double kBodyTop = 270;
    static constexpr double kCloseWidth = 165;
    static constexpr double kCloseHeight = 225;
    static constexpr double kEdge = 30;  // shadow strip and inner margins

    explicit NoteWindow(QWidget *parent);

    QLabel *title() const { return m_title; }
    QPushButton *closeButton() const { return m_close; }
    QTextEdit *body() const { return m_body; }
    QLabel *shadow() const { return m_shadow; }

    // Frame geometry in twips (relative to the work area).
    double leftTwips() const { return m_frame.left(); }
    double topTwips() const { return m_frame.top(); }
    double widthTwips() const { return m_frame.width(); }
    double heightTwips() const { return m_frame.height(); }
    void moveTwips(double left, double top);
    void setWidthTwips(double width);
    void setHeightTwips(double height);

    // Part geometry in twips, relative to the frame.
    QRectF titleRect() const { return m_titleRect; }
    QRectF closeRect() const { return m_closeRect; }
    QRectF bodyRect() const { return m_bodyRect; }
    QRectF shadowRect() const { return m_shadowRect; }

    // ResizeNote: fits title, shadow, body and close button to the frame.
    void fitParts();
    // Makes the note taller when its body cannot show the whole text in the
    // body's font without scrolling; a note tall enough stays as it is.
    void growToText();
    // Shows or hides the frame and every part.
    void setPartsVisible(bool visible);
    // Moves the note up and left until it lies within an area of the given size
    // (pixels, from the parent's origin), cut to that size where it is larger.
    void keepWithin(const QSize &area);

    // Replaces the body's text with the given words formatted; plainBlack also
    // colours the unformatted text black.
    void setBodyText(const QString &text, const QList<NoteWordFormat> &formats, bool plainBlack);

private:
    void applyFrame();
    void applyParts();

    QRectF m_frame;
    QRectF m_titleRect, m_closeRect, m_bodyRect, m_shadowRect;
    QLabel *m_title;
    QPushButton *m_close;
    QTextEdit *m_body;
    QLabel *m_shadow;
};

// The protocol window as the run protocol's text sink: a note's body.
class NoteBodySink final : public ProtocolSink {
public:
    explicit NoteBodySink(QTextEdit *body = nullptr) : m_body(body) {}
    void setBody(QTextEdit *body) { m_body = body; }
    QTextEdit *body() const { return m_body; }

    QString text() const override;
    void setText(const QString &text) override;

private:
    QPointer<QTextEdit> m_body;
};

// &HBBGGRR to a QColor.
QColor colorFromBgr(quint32 bgr);
