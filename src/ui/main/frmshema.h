// frmShema: the schema diagram. Conversion objects shown on the diagram are
// boxes on a large white canvas, diagram relations are elbow lines between
// them; the operator arranges the boxes, relates objects and takes boxes off.
//
// The model keeps the positions (cIObject InDiagramma / Left / Top and
// DiagrRelations, in twips at 100 %); this window draws them at the current
// scale and writes them back at 100 %. The code is split by concern: frmshema.cpp (window,
// layout, scale, AddItem), frmshema_draw.cpp (drawing) and frmshema_mouse.cpp
// (mouse, drags, menus, commands).
#pragma once

#include "ui/editors/frmaddobject.h"
#include "ui/editors/frmobjectrel.h"

#include "ui/main/diagramgeometry.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class QRubberBand;

class DrawingSurface;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMouseEvent;
class QPushButton;
class QScrollBar;
class QToolBar;
class QToolButton;

class frmShema final : public QWidget {
    Q_OBJECT
public:
    // The one instance while the window is open; nullptr when it is not.
    static frmShema *instance();
    // Shows the diagram owned by owner, creating it on first use; an open
    // diagram is only brought forward.
    static frmShema *showDiagram(QWidget *owner);

    explicit frmShema(QWidget *owner = nullptr);
    ~frmShema() override;

    // --- public operations ---
    void AddItem(qint16 &nIndex);
    // Adds an "External" object for the destination item picked in
    // frmAddObject and puts it on the diagram; false when it failed (with a message).
    bool AddExternalObject(const frmAddObject::Result &item);
    // Stores what frmObjectRel chose into diagram relation index.
    static void StoreRelation(qint16 index, const frmObjectRel::Result &chosen);
    void InitDiagramm();
    void SavePosition(qint16 nIndex, double nLeft, double nTop);
    double DefineFont(DrawingSurface *picture);
    qint16 ControlIndex(qint16 nIndex) const;
    void DrawDiagramm();
    void DrawObjects();
    void DrawObjectsRelations();
    void DrawBorder(DrawingSurface *box, double nLeft, double nTop, int nPercent);
    void PrintText(DrawingSurface *box, const QString &strText, const QString &strFootnote);
    void ActivateObject(qint16 nIndex);
    void DrawBeautyLine(double x1, double y1, double x2, double y2, bool bSelected);
    void ShowMenu(int nMode);
    qint16 DefineRelation(double x, double y) const;
    void DeleteObject(qint16 nIndex);
    // Objects were deleted in the main window (indices moved): every box is
    // made again from the objects, so each box shows and acts on its object.
    void RedrawFromSchema();
    // The schema was replaced (created, opened, switched): the diagram closes.
    static void schemaReplaced();

    // --- event handlers (positions in twips, inside the control) ---
    void cmbScale_Click();
    void pbObject_MouseDown(qint16 k, Qt::MouseButton button, double x, double y);
    void pbObject_MouseUp(qint16 k, Qt::MouseButton button, double x, double y);
    void lblObject_MouseDown(qint16 k, Qt::MouseButton button, double x, double y);
    void lblObject_MouseMove(qint16 k, double x, double y);
    void lblObject_MouseUp(qint16 k, Qt::MouseButton button, double x, double y);
    void pbObject_DragDrop(qint16 k, double x, double y);
    void lblObject_DragDrop(qint16 k, double x, double y);
    void pbShema_DragDrop(double x, double y);
    void pbShema_MouseUp(Qt::MouseButton button, double x, double y);
    // The pointer left the drag here: drops on what lies under it.
    void dropAt(const QPoint &globalPosition);

    // --- commands ---
    void mnuDelete_Click();
    void mnuDeleteRel_Click();
    void mnuRelProperty_Click();
    void mnuProperty_Click();
    void mnuAdd_Click();
    void mnuAddFromComplex_Click();
    void Toolbar1_ButtonClick(const QString &key);
    void Toolbar1_ButtonMenuClick(int item);

    // --- state ---
    double nScale = 100;
    double nScaleRatio = 1;
    double nItemWidth = 1505;
    double nItemHeight = 1050;
    double nShemaWidth = 0;
    double nShemaHeight = 0;
    double nFrameOffset = 15;
    double nFrameCut = 30;
    double nNextLeft = 0;
    double nNextTop = 0;
    double nDragX = 0;
    double nDragY = 0;
    qint16 nActiveItem = 0;
    qint16 nActiveRelation = 0;
    bool bLabelDown = false;
    double nFontSize = 0;
    double nTextIndent = 0;

    enum class Drag { None, Box, Relation };
    Drag dragKind() const { return m_drag; }

    // --- controls ---
    QToolBar *Toolbar1() const { return m_toolbar; }
    QAction *toolButton(const QString &key) const;  // "Add", "Property", "Delete"
    QAction *addMenuItem(int item) const;           // the "Add" drop-down, 1 or 2
    QComboBox *cmbScale() const { return m_cmbScale; }
    QWidget *pbWindow() const { return m_pbWindow; }
    DrawingSurface *pbShema() const { return m_pbShema; }
    DrawingSurface *pbObject(qint16 k) const;  // nullptr when there is no such box
    QLabel *lblObject(qint16 k) const;
    QLabel *lblDrag() const { return m_lblDrag; }
    // The outline that follows the pointer while a box is dragged.
    QRubberBand *dragOutline() const { return m_dragOutline; }
    QScrollBar *HScroll1() const { return m_hScroll; }
    QScrollBar *VScroll1() const { return m_vScroll; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QPushButton *btnSave() const { return m_btnSave; }
    QMenu *mnuRelation() const { return m_mnuRelation; }
    QMenu *mnuObject() const { return m_mnuObject; }
    QAction *menuItem(const QString &name) const;
    // The boxes' control indices, ascending (the template, 0, left out).
    QList<qint16> boxIndices() const;
    diagram::Rect boxRect(qint16 k) const;  // left, top, width, height in twips
    qint16 boxTag(qint16 k) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Box {
        DrawingSurface *pb = nullptr;
        QLabel *lbl = nullptr;
        diagram::Rect rect;
        qint16 tag = 0;
    };

    // Steps of the constructor, in the order they run.
    void buildToolbar();
    QMenu *buildAddMenu();
    void addToolButtons();
    void buildScaleBox();
    void buildCanvas();
    void buildTemplateBox();
    void buildScrollBarsAndButtons();
    void buildPopupMenus();
    void addMenuCommand(QMenu *menu, const char *name, const QString &text,
                        void (frmShema::*command)());

    void FormLoad();
    void markChanged();
    // The current scale as a factor (1 at 100 %).
    double zoom() const { return nScale / 100; }
    bool mouseEvent(QObject *watched, QMouseEvent *mouse);
    void FormResize();
    void placeBox(Box &box);
    void sizeLabel(Box &box);
    void redrawBox(qint16 k);
    void followObjectList();
    void DrawRelation(qint16 a, qint16 b, bool bSelected);
    void scrollChanged();
    void setDragCursor(QWidget *over);
    void relateObjects(qint16 t);
    void popup(QMenu *menu);
    bool boxesExist() const { return m_boxes.size() > 1; }
    // Which box or label a watched object is; 0 when none.
    qint16 boxOfControl(const QObject *control, bool *isLabel) const;

    QMap<qint16, Box> m_boxes;  // 0: the hidden template
    Drag m_drag = Drag::None;
    qint16 m_dragSource = 0;

    QToolBar *m_toolbar = nullptr;
    QToolButton *m_addButton = nullptr;
    QMap<QString, QAction *> m_toolButtons;
    QAction *m_addItems[2] = {nullptr, nullptr};
    QComboBox *m_cmbScale = nullptr;
    QWidget *m_pbWindow = nullptr;
    DrawingSurface *m_pbShema = nullptr;
    QLabel *m_lblDrag = nullptr;
    QRubberBand *m_dragOutline = nullptr;
    QPoint m_dragGrab;  // pixels inside the dragged box
    QScrollBar *m_hScroll = nullptr;
    QScrollBar *m_vScroll = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnSave = nullptr;
    QMenu *m_mnuRelation = nullptr;
    QMenu *m_mnuObject = nullptr;
    QMap<QString, QAction *> m_menuItems;

    static QPointer<frmShema> s_instance;
};
