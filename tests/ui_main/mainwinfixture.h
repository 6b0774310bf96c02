// Shared set-up of the main-window tests: a scratch per-user settings store,
// the scripted prompt, and a main window installed as objMainForm.
#pragma once

#include "engine/enginestate.h"
#include "platform/apperror.h"
#include "mainwindowfixture.h"
#include "scriptedprompt.h"
#include "testutil.h"
#include "ui/main/frmmain.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class MainWindowTest : public MainWindowFixture {
protected:
    // Writes the stored placement before the window is created.
    void storePlacement(const QMap<QString, QString> &values)
    {
        auto settings = frmMain::placementSettings();
        settings->beginGroup(QStringLiteral("Settings"));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings->setValue(it.key(), it.value());
    }

    QString storedPlacement(const QString &key)
    {
        auto settings = frmMain::placementSettings();
        return settings->value(QStringLiteral("Settings/") + key).toString();
    }
};

// Mouse events sent straight to a widget, positions in its own pixels.
inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(QPointF(position));
    QMouseEvent event(type, QPointF(position), global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The bold runs of a note body's text, in order, with their colours as
// &HBBGGRR; a run ends at a paragraph break.
struct FormattedRun {
    QString text;
    quint32 color;
    bool operator==(const FormattedRun &other) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const FormattedRun &run)
{
    return os << '"' << run.text.toStdString() << "\" &H" << std::hex << run.color << std::dec;
}

inline quint32 bgr(const QColor &color)
{
    return quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16;
}

inline QList<FormattedRun> boldRuns(const QTextEdit *body)
{
    QList<FormattedRun> runs;
    for (QTextBlock block = body->document()->begin(); block.isValid(); block = block.next()) {
        bool previousBold = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool bold = format.fontWeight() == QFont::Bold;
            if (bold) {
                const quint32 color = bgr(format.foreground().color());
                if (previousBold && runs.last().color == color)
                    runs.last().text += fragment.text();
                else
                    runs.append({fragment.text(), color});
            }
            previousBold = bold;
        }
    }
    return runs;
}
