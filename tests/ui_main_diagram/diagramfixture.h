// Shared set-up of the diagram tests: the scripted prompt, objects of a small
// schema, and the diagram window built on them.
#pragma once

#include "engine/enginestate.h"
#include "scriptedprompt.h"
#include "testutil.h"
#include "schema/decl.h"
#include "schema/objects.h"
#include "ui/main/diagramdialogs.h"
#include "ui/main/drawingsurface.h"
#include "ui/main/frmshema.h"
#include "ui/main/objectlistview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptRequest;

class DiagramTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_diagram.reset();
        diagramDialogs() = DiagramDialogs();
        for (QWidget *popup = QApplication::activePopupWidget(); popup;
             popup = QApplication::activePopupWidget())
            popup->close();
        state::resetAll();
        prompt.verifyDone();
    }

    // Appends an object; with a position it is on the diagram.
    qint16 addObject(const QString &name, const QString &location = kLocationLocal,
                     bool inDiagram = true, float left = 0, float top = 0)
    {
        AddObject(name, state::schema().objectList(), 1, location);
        cIObject &object = state::schema().object(state::schema().nIObjectCount);
        object.setInDiagramma(inDiagram);
        object.setLeft(left);
        object.setTop(top);
        return state::schema().nIObjectCount;
    }

    cIObject &object(qint16 index) { return state::schema().object(index); }

    // Gives the object one destination field marked as foreign key, which a new
    // relation from it needs.
    void withForeignKey(qint16 index)
    {
        cIObject &obj = object(index);
        obj.setPropertyCount(1);
        obj.setObjectProperty(1, pcDestFName, QStringLiteral("LINK_UP"));
        obj.setObjectProperty(1, pcPriznak, prFK);
    }

    qint16 relate(qint16 left, qint16 right, qint16 fk = 1)
    {
        qint16 type = 0;
        AddDiagrRelation(left, right, fk, type, 0);
        return state::schema().nDiagrRelCount;
    }

    frmShema &diagram()
    {
        if (!m_diagram)
            m_diagram = std::make_unique<frmShema>();
        return *m_diagram;
    }

    ScriptedPrompt prompt;

private:
    std::unique_ptr<frmShema> m_diagram;
};

// Mouse events sent straight to a widget, positions in its own pixels.
inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(QPointF(position));
    QMouseEvent event(type, QPointF(position), global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline PromptRequest box(const QString &text, const QString &title, PromptIcon icon,
                         PromptButtons buttons = PromptButtons::Ok)
{
    return {text, title, icon, buttons};
}
